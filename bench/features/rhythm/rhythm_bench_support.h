#pragma once

// What the Rhythm page's benchmarks share: the process's CPU time, waiting
// on the event loop, and the real page over a session's controller.

#include "rhythm_test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickView>
#include <QTimer>

#include <ctime>
#include <functional>

namespace quorvel::bench {

inline double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Spins the event loop until `done` or `limitMs`.
inline bool spinUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

inline void spinFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The Rhythm page shown in a view of the tab's size over `controller`,
// which it finds in the registry as long as the view stands.
class RhythmPageView {
public:
    explicit RhythmPageView(DesktopRhythmSyncController& controller)
    {
        ServiceRegistry::instance().put<DesktopRhythmSyncController>(
            std::shared_ptr<DesktopRhythmSyncController>(&controller, [](DesktopRhythmSyncController*) {}));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(420, 724);
        view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/DesktopRhythmSyncPage.qml")));
        view.show();
    }
    ~RhythmPageView()
    {
        view.setSource({});
        quorvel::test::RhythmSession::settle();
        ServiceRegistry::instance().remove<DesktopRhythmSyncController>({}, true);
    }
    RhythmPageView(const RhythmPageView&) = delete;
    RhythmPageView& operator=(const RhythmPageView&) = delete;

    QQuickView view;
};

} // namespace quorvel::bench
