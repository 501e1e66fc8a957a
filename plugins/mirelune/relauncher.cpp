/*
 * Fills each seam left empty with its Qt default, then on the first relaunch request hooks one
 * launch of the program onto the quit notification, and asks the application to quit on every
 * request.
 */
#include "relauncher.h"

#include <QCoreApplication>
#include <QProcess>

namespace mirelune {

Relauncher::Relauncher(Seams seams) : m_seams(std::move(seams))
{
    if (!m_seams.whenQuitting) {
        m_seams.whenQuitting = [](std::function<void()> then) {
            if (auto* app = QCoreApplication::instance())
                QObject::connect(app, &QCoreApplication::aboutToQuit, app, std::move(then), Qt::SingleShotConnection);
        };
    }
    if (!m_seams.requestQuit)
        m_seams.requestQuit = [] { QCoreApplication::quit(); };
    if (!m_seams.launch)
        m_seams.launch = [](const QString& program, const QStringList& arguments) {
            return QProcess::startDetached(program, arguments);
        };
}

void Relauncher::relaunch(const QString& program, const QStringList& arguments)
{
    // The flag is never cleared, so however many requests come, only one launch is hooked to the
    // quit.
    if (!m_armed) {
        m_armed = true;
        m_seams.whenQuitting([launch = m_seams.launch, program, arguments] { launch(program, arguments); });
    }
    m_seams.requestQuit();
}

}  // namespace mirelune
