/*
 * Runs the feedback form. Setters emit only on real changes. Picked pictures are test-decoded on a
 * worker thread before they join m_images. submitForm builds a FeedbackModel with a fresh log
 * archive and sends it through the shared FeedbackService. Each coroutine checks a QPointer after
 * every await, because the controller may be gone by then. FeedbackControllers hands QML the
 * controller found in the service registry, under C++ ownership so the QML engine does not delete
 * it.
 */
#include "features/feedback/feedback_controller.h"

#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include "core/platform/device_info_service.h"
#include "core/services/app_snackbar.h"
#include "core/services/log_utils.h"
#include "core/services/url_manager.h"
#include "core/utils/service_registry.h"
#include "l10n/translator.h"
#include "log/app_log.h"
#include "route/app_navigator.h"

#include <QQmlEngine>

#include <QCoroFuture>

#include <algorithm>

namespace quorvel {
namespace {

void log(const QString& line)
{
    AppLog::print(QStringLiteral("[FeedbackController] ") + line);
}

// The title is a translation key given as Latin-1 text; the message arrives already translated.
void snackbar(const char* title, const QString& message, int durationMs = AppSnackbar::kDurationMs)
{
    AppSnackbar::instance().show(quorvel::tr(QString::fromLatin1(title)), message, durationMs);
}

} // namespace

// The archiver defaults to LogUtils::compressLogs; setLogArchiver can replace it before a
// submission.
FeedbackController::FeedbackController(QObject* parent)
    : QObject(parent), m_service(std::make_shared<FeedbackService>()), m_logArchiver([] { return LogUtils::compressLogs(); })
{
}

FeedbackController::~FeedbackController() = default;

// The two reads run one after the other, and a destroyed controller ends the coroutine without
// touching members. Until they finish, both fields stay empty, and a submission sent sooner
// carries them empty.
QCoro::Task<> FeedbackController::onInit()
{
    QPointer<FeedbackController> self(this);
    std::unique_ptr<DeviceInfoService> info = DeviceInfoService::create();
    auto readingModel = info->getDeviceModel();
    const QString model = co_await readingModel;
    if (!self)
        co_return;
    m_deviceModel = model;
    auto readingVersion = info->getSystemVersion();
    const QString version = co_await readingVersion;
    if (!self)
        co_return;
    m_systemVersion = version;
}

void FeedbackController::setContent(const QString& content)
{
    if (m_content == content)
        return;
    m_content = content;
    Q_EMIT contentChanged();
}

void FeedbackController::setContact(const QString& contact)
{
    if (m_contact == contact)
        return;
    m_contact = contact;
    Q_EMIT contactChanged();
}

void FeedbackController::setSubmitting(bool submitting)
{
    if (m_isSubmitting == submitting)
        return;
    m_isSubmitting = submitting;
    Q_EMIT isSubmittingChanged();
}

void FeedbackController::setProgress(double progress)
{
    // An exact comparison: the same value reported twice emits progressChanged once.
    if (m_progress == progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
}

QString FeedbackController::userText(const QString& errorText)
{
    // Every occurrence is removed, not only a leading one: "Exception: Exception: x" becomes "x".
    return QString(errorText).remove(QStringLiteral("Exception: "));
}

void FeedbackController::pickImage()
{
    if (m_images.size() >= kMaxImages) {
        snackbar("Tip", quorvel::tr(QStringLiteral("maxImagesTip")));
        return;
    }
    // The limit is the number of free places, e.g. 4 - 1 already picked = 3.
    Q_EMIT pickerRequested(kMaxImages - int(m_images.size()));
}

void FeedbackController::onImagesPicked(const QList<QUrl>& files)
{
    // The task is not awaited; this returns before the files are checked.
    addPictures(files);
}

QCoro::Task<> FeedbackController::addPictures(QList<QUrl> files)
{
    if (files.isEmpty())
        co_return;
    // The free places are counted now; m_images may grow during the await, which the trim after
    // the loop allows for.
    const qsizetype remaining = kMaxImages - m_images.size();
    if (remaining <= 0) {
        snackbar("Tip", quorvel::tr(QStringLiteral("maxImagesTip")));
        co_return;
    }
    QStringList chosen;
    for (const QUrl& file : std::as_const(files)) {
        // Skipped non-local URLs take no place: with 2 free and [remote, a, b, c], chosen is [a,
        // b].
        if (chosen.size() >= remaining)
            break;
        if (!file.isLocalFile()) {
            LogUtils::e(QStringLiteral("Error picking images: not a local file: ") + AppLog::clip(file.toString()));
            continue;
        }
        chosen.append(file.toLocalFile());
    }
    // A few large screenshots take long enough to decode to stall the
    // window: a worker tries them.
    QFuture<QStringList> checking = QtConcurrent::run([chosen] {
        QStringList problems;
        for (const QString& path : chosen)
            problems.append(pictureProblem(path));
        return problems;
    });
    QPointer<FeedbackController> self(this);
    const QStringList problems = co_await checking;
    if (!self)
        co_return;
    QStringList added;
    bool refused = false;
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        // problems holds one entry per chosen path, in the same order, so index i pairs them.
        refused = refused || !problems[i].isEmpty();
        if (problems[i].isEmpty())
            added.append(chosen[i]);
        else
            log(QStringLiteral("Refused a picture: ") + QFileInfo(chosen[i]).fileName() + QStringLiteral(": ")
                + problems[i]);
    }
    // Another pick may have ended while this one was decoded.
    added = added.mid(0, std::max<qsizetype>(0, kMaxImages - m_images.size()));
    // Another pick that finished meanwhile shrinks the room: with 2 places free now and 3
    // accepted, only the first 2 join.
    if (!added.isEmpty()) {
        m_images.append(added);
        Q_EMIT imagesChanged();
    }
    // At most one tip: an unreadable picture outranks the limit tip, which shows when more files
    // came than there were places at the start.
    if (refused)
        snackbar("Tip", quorvel::tr(QStringLiteral("feedback_image_unreadable")));
    else if (files.size() > remaining)
        snackbar("Tip", quorvel::tr(QStringLiteral("maxImagesTip")));
}

// Reading the size parses only the header; the full decode below is what catches damaged data.
QString FeedbackController::pictureProblem(const QString& path)
{
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return QStringLiteral("cannot read its size: ") + reader.errorString();
    // Decoded as its thumbnail is, under the same allocation limit: what
    // passes here shows in the form.
    if (size.width() > kThumbnailDecodeSide || size.height() > kThumbnailDecodeSide)
        reader.setScaledSize(
            size.scaled(kThumbnailDecodeSide, kThumbnailDecodeSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    // After the scaling above, 4000×3000 reads as 160×120, and a thin 10000×5 would scale to
    // 160×0, which expandedTo lifts to 160×1. A null image means the decode failed.
    if (reader.read().isNull())
        return reader.errorString();
    return {};
}

void FeedbackController::pickerFailed(const QString& error)
{
    LogUtils::e(QStringLiteral("Error picking images: ") + error);
}

void FeedbackController::removeImage(int index)
{
    // An out-of-range index is ignored and emits nothing.
    if (index < 0 || index >= m_images.size())
        return;
    m_images.removeAt(index);
    Q_EMIT imagesChanged();
}

void FeedbackController::submit()
{
    submitForm();
}

QCoro::Task<> FeedbackController::submitForm()
{
    // A second submit while one runs returns at once.
    if (m_isSubmitting)
        co_return;
    // Text alone or images alone both pass; only both empty is refused. Content is not trimmed, so
    // a lone space counts.
    if (m_content.isEmpty() && m_images.isEmpty()) {
        snackbar("Error", quorvel::tr(QStringLiteral("missingContentTip")));
        co_return;
    }
    if (!UrlManager::isConfigured()) {
        snackbar("Error", quorvel::tr(QStringLiteral("feedbackServiceNotConfigured")));
        co_return;
    }
    // From here every path reaches the reset at the end, as long as the controller still exists.
    setSubmitting(true);
    setProgress(0.0);

    // The archive is made before sending. When it cannot be made, the record goes without logs
    // instead of being refused.
    std::optional<QString> logFile = m_logArchiver();
    if (!logFile)
        log(QStringLiteral("Failed to compress logs: no log archive was made"));
    FeedbackModel model{m_content, m_contact, m_deviceModel, m_systemVersion, logFile, m_images};

    // The page may close while the record is sent: the service stays alive
    // with the submission, and the form is updated only while it exists.
    QPointer<FeedbackController> self(this);
    // The local copy keeps the service alive in the coroutine frame even if the controller is
    // destroyed mid-send.
    const std::shared_ptr<FeedbackService> service = m_service;
    std::optional<bool> accepted;
    QString error;
    FeedbackError::Kind kind = FeedbackError::Kind::other;
    try {
        // The callback holds only a QPointer, so progress reported after the page closes is
        // dropped.
        auto sending = service->submitFeedback(std::move(model), [self](double value) {
            if (self)
                self->setProgress(value);
        });
        accepted = co_await sending;
    } catch (const FeedbackError& failure) {
        error = failure.reason();
        kind = failure.kind();
    } catch (const std::exception& failure) {
        error = QString::fromUtf8(failure.what());
    }
    // The archive holds the logs: it does not outlive its submission.
    if (logFile)
        QFile::remove(*logFile);

    // True closes the page only while it is the current route, then shows success. False shows the
    // generic failure. No answer means an exception: its reason is logged, and its kind's sentence
    // shows for kErrorDurationMs.
    if (accepted && *accepted) {
        if (self) {
            auto navigator = ServiceRegistry::instance().find<AppNavigator>();
            if (navigator && navigator->currentRoute() == QLatin1String(kRoute))
                navigator->pop();
        }
        snackbar("Success", quorvel::tr(QStringLiteral("feedbackSuccess")));
    } else if (accepted) {
        snackbar("Error", quorvel::tr(QStringLiteral("feedbackFail")));
    } else {
        // The whole reason once in the log; the user reads its kind's sentence.
        log(QStringLiteral("Feedback submission error: ") + userText(error));
        snackbar("Error", FeedbackError::sentence(kind), kErrorDurationMs);
    }
    if (self) {
        self->setSubmitting(false);
        self->setProgress(0.0);
    }
}

// A lookup that throws is logged and leaves feedback null. The QPointer reads null once the
// controller is deleted, and CppOwnership keeps QML from deleting it when the page lets go.
FeedbackControllers::FeedbackControllers(QObject* parent) : QObject(parent)
{
    try {
        if (auto controller = ServiceRegistry::instance().find<FeedbackController>())
            m_feedback = controller.get();
    } catch (const std::exception& error) {
        log(QStringLiteral("No controller: ") + QString::fromUtf8(error.what()));
    }
    if (m_feedback)
        QQmlEngine::setObjectOwnership(m_feedback, QQmlEngine::CppOwnership);
}

} // namespace quorvel

#include "moc_feedback_controller.cpp"
