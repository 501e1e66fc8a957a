/*
 * Wraps the capture plug-in's method channel and event channel for the App. Each public task sends
 * one named call through invoke, which parks the coroutine on a short-lived PendingReply until the
 * channel's reply callback emits answered, and turns any non-success reply into an empty optional.
 * The task then reads the value type it expects or falls back. Incoming plug-in calls and stream
 * events reach handlers set in the constructor. onEvent turns stream maps into needsRelaunch or
 * statsReceived, and carries the last video packet and processed-frame count from one event to the
 * next.
 */
#include "core/mirelune/mirelune_service.h"

#include "log/app_log.h"

#include <QCoroSignal>

#include <algorithm>

namespace quorvel {

namespace {

// Carries one reply into a task.
class PendingReply : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    // Emitted from the channel's reply callback; invoke resumes on the first emission.
    void answered(const quorvel::MethodReply& reply);
};

// True only for a reply whose type is Bool and whose value is true; an int 1, a string or no reply
// all give false.
bool boolReply(const std::optional<QVariant>& reply)
{
    return reply && reply->typeId() == QMetaType::Bool && reply->toBool();
}

QString failureText(const std::optional<QVariant>& reply)
{
    return reply ? QStringLiteral("unexpected reply") : QStringLiteral("no answer from the capture plug-in");
}

}  // namespace

// The first call's messenger decides the service for the whole run and later arguments are
// ignored, so a first call without one leaves every method on its fallback.
MireluneService& MireluneService::instance(Messenger* messenger)
{
    // Lives as long as the process, like the channels it listens on.
    static MireluneService* service = new MireluneService(messenger);
    return *service;
}

MireluneService::MireluneService(Messenger* messenger, QObject* parent) : QObject(parent), m_messenger(messenger)
{
    // Registered so both types can travel through queued signal connections and QVariant.
    qRegisterMetaType<quorvel::CaptureFrameStats>();
    qRegisterMetaType<quorvel::MethodReply>();
    // Without a messenger no channel or subscription is made, and invoke then returns nothing at
    // once.
    if (!messenger)
        return;
    m_channel = std::make_unique<MethodChannel>(*messenger, QString::fromLatin1(kMethodChannel),
                                                ChannelSide::application);
    // The handlers capture a QPointer instead of this, so a callback that arrives after the
    // service is gone does nothing.
    const QPointer<MireluneService> self(this);
    m_channel->setMethodCallHandler([self](const MethodCall& call, MethodResult result) {
        // Only onPermissionGranted raises a signal, but every incoming call, known or not, is
        // answered with success.
        if (self && call.method == QLatin1String("onPermissionGranted"))
            emit self->permissionGranted(true);
        result.success();
    });
    // Only the subscription returned by listen is kept; the EventChannel object itself ends with
    // the constructor.
    const EventChannel events(*messenger, QString::fromLatin1(kEventChannel));
    m_subscription = events.listen({}, [self](const ChannelEvent& event) {
        if (self)
            self->onEvent(event);
    });
}

MireluneService::~MireluneService()
{
    // Clears the handler so the channel stops calling into this object while it is torn down.
    if (m_channel)
        m_channel->setMethodCallHandler({});
}

void MireluneService::onEvent(const ChannelEvent& event)
{
    // Stream errors are only logged; the saved packet and frame count stay as they were.
    if (event.kind == ChannelEvent::Kind::error) {
        AppLog::debug(QStringLiteral("[MireluneService] EventChannel stream error: ") + event.errorCode + QLatin1Char(' ') +
                      AppLog::clip(event.errorMessage));
        return;
    }
    // Any other event kind, and any value that is not a map, is dropped.
    if (event.kind != ChannelEvent::Kind::event || event.value.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap map = event.value.toMap();
    const QVariant relaunch = map.value(QStringLiteral("needsRelaunch"));
    // A true needsRelaunch takes precedence over stats in the same map: nothing else is read and
    // the saved packet and count are left unchanged.
    if (relaunch.typeId() == QMetaType::Bool && relaunch.toBool()) {
        emit needsRelaunch(true);
        return;
    }
    // fromMap gets the previous packet and frame count, and its result becomes the baseline for
    // the next event.
    const CaptureFrameStats stats = CaptureFrameStats::fromMap(map, m_lastVideoPacket, m_lastProcessedFrames);
    m_lastVideoPacket = stats.hueVideoFrame;
    // The frame count is kept only while capturing, so the first event after a stop starts with no
    // previous count.
    m_lastProcessedFrames = stats.isCapturing ? std::optional<qint64>(stats.processedFrames) : std::nullopt;
    emit statsReceived(stats);
}

QCoro::Task<std::optional<QVariant>> MireluneService::invoke(const QString& method, const QVariant& arguments)
{
    if (!m_messenger || !m_channel)
        co_return std::nullopt;
    // Parented to the service, so it is freed with the service if no answer ever comes; otherwise
    // it is deleted after the answer.
    auto* pending = new PendingReply(this);
    // The signal awaitable is made before the call goes out, so an answer delivered while
    // invokeMethod is still running is not lost.
    auto waiting = qCoro(pending, &PendingReply::answered);
    // The QPointer stops the callback from emitting on a PendingReply that has already been
    // deleted.
    m_channel->invokeMethod(method, arguments, [guard = QPointer<PendingReply>(pending)](const MethodReply& reply) {
        if (guard)
            emit guard->answered(reply);
    });
    const MethodReply reply = co_await waiting;
    // deleteLater rather than delete, since the coroutine is resumed from inside pending's own
    // answered emission.
    pending->deleteLater();
    // Every reply kind except success collapses to an empty optional, so callers cannot tell the
    // failure kinds apart.
    if (reply.kind != MethodReply::Kind::success)
        co_return std::nullopt;
    co_return reply.value;
}

QCoro::Task<bool> MireluneService::startCapture(MireluneTargetType targetType, std::optional<qint64> targetId)
{
    // The enum travels as its integer value, and an absent target travels as id 0.
    const auto type = static_cast<int>(targetType);
    const qint64 id = targetId.value_or(0);
    AppLog::debug(QStringLiteral("[MireluneService] Invoking startCapture: targetType=%1, targetId=%2, enableAudio=true")
                      .arg(type)
                      .arg(id));
    // Audio capture is always requested along with the picture.
    auto call = invoke(QStringLiteral("startCapture"),
                       QVariantMap{{QStringLiteral("targetType"), type},
                                   {QStringLiteral("targetId"), QVariant::fromValue<qint64>(id)},
                                   {QStringLiteral("enableAudio"), true}});
    const std::optional<QVariant> reply = co_await call;
    if (!reply) {
        AppLog::debug(QStringLiteral("[MireluneService] startCapture Exception: ") + failureText(reply));
        co_return false;
    }
    // A reply of any type other than Bool counts as not started.
    const bool started = boolReply(reply);
    AppLog::debug(QStringLiteral("[MireluneService] startCapture result: ") +
                  QLatin1String(started ? "true" : "false"));
    co_return started;
}

QCoro::Task<> MireluneService::stopCapture()
{
    auto call = invoke(QStringLiteral("stopCapture"));
    const auto reply = co_await call;
    if (!reply)
        AppLog::debug(QStringLiteral("[MireluneService] stopCapture Exception: ") + failureText(reply));
}

QCoro::Task<QList<DisplayWindowInfo>> MireluneService::getAvailableSources()
{
    auto call = invoke(QStringLiteral("getAvailableSources"));
    const auto reply = co_await call;
    QList<DisplayWindowInfo> sources;
    // A missing reply, or a reply that is not a list, gives an empty list.
    if (!reply || reply->typeId() != QMetaType::QVariantList)
        co_return sources;
    for (const QVariant& item : reply->toList()) {
        // One element that is no map fails the whole list.
        if (item.typeId() != QMetaType::QVariantMap)
            co_return QList<DisplayWindowInfo>{};
        sources.append(DisplayWindowInfo::fromMap(item.toMap()));
    }
    co_return sources;
}

QCoro::Task<> MireluneService::presentSystemPicker()
{
    auto call = invoke(QStringLiteral("presentSystemPicker"));
    // The reply, if any, is awaited and discarded.
    co_await call;
}

QCoro::Task<QVariantMap> MireluneService::checkAudioDriverStatus()
{
    auto call = invoke(QStringLiteral("checkAudioDriverStatus"));
    const auto reply = co_await call;
    // No reply, or a reply that is not a map, gives a map with no keys.
    if (!reply || reply->typeId() != QMetaType::QVariantMap)
        co_return QVariantMap{};
    co_return reply->toMap();
}

QCoro::Task<bool> MireluneService::supportsSystemSharingPicker()
{
    auto call = invoke(QStringLiteral("supportsSystemSharingPicker"));
    const auto reply = co_await call;
    co_return boolReply(reply);
}

QCoro::Task<DesktopPermissionStatus> MireluneService::checkPermission()
{
    auto call = invoke(QStringLiteral("checkPermission"));
    const auto reply = co_await call;
    // Only an answer of 0 grants; anything missing, odd or failed is unknown.
    if (!reply || (reply->typeId() != QMetaType::Int && reply->typeId() != QMetaType::LongLong))
        co_return DesktopPermissionStatus::unknown;
    // Only int and long long replies get here, so a double such as 1.0 has already been turned
    // away.
    const qint64 value = reply->toLongLong();
    // Values 0 to 3 map onto the enum by their integer, so 2 becomes the enumerator whose value is
    // 2; 4 or -1 give unknown.
    if (value < 0 || value > 3)
        co_return DesktopPermissionStatus::unknown;
    co_return static_cast<DesktopPermissionStatus>(value);
}

QCoro::Task<bool> MireluneService::requestPermission()
{
    auto call = invoke(QStringLiteral("requestPermission"));
    const auto reply = co_await call;
    co_return boolReply(reply);
}

QCoro::Task<> MireluneService::openSystemPermissionSettings()
{
    auto call = invoke(QStringLiteral("openSystemPermissionSettings"));
    co_await call;
}

QCoro::Task<bool> MireluneService::showPermissionGuideWindow()
{
    auto call = invoke(QStringLiteral("showPermissionGuideWindow"));
    const auto reply = co_await call;
    co_return boolReply(reply);
}

QCoro::Task<> MireluneService::relaunchApp()
{
    auto call = invoke(QStringLiteral("relaunchApp"));
    co_await call;
}

QCoro::Task<> MireluneService::setAudioSensitivity(int level)
{
    // Clamped to 1..4 and then shifted down by one: level 0 sends 0, level 3 sends 2, level 9
    // sends 3.
    auto call = invoke(QStringLiteral("setAudioSensitivity"),
                       QVariantMap{{QStringLiteral("level"), std::clamp(level, 1, 4) - 1}});
    co_await call;
}

QCoro::Task<> MireluneService::setRhythmMasterBrightness(double value)
{
    // NaN is tested first because std::clamp passes NaN through unchanged; 5.2 sends 4.0 and -1
    // sends 0.0.
    const double clamped = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 4.0);
    auto call = invoke(QStringLiteral("setRhythmMasterBrightness"), QVariantMap{{QStringLiteral("value"), clamped}});
    co_await call;
}

QCoro::Task<> MireluneService::setRhythmSegmentCount(int count)
{
    // Counts outside 1..16 are pinned to the nearer edge: 0 sends 1, 20 sends 16.
    auto call = invoke(QStringLiteral("setRhythmSegmentCount"),
                       QVariantMap{{QStringLiteral("count"), std::clamp(count, 1, 16)}});
    co_await call;
}

QCoro::Task<> MireluneService::setSpatialFixtures(const QVariantList& fixtures)
{
    // The fixture list is passed on exactly as given.
    auto call = invoke(QStringLiteral("setSpatialFixtures"), QVariantMap{{QStringLiteral("fixtures"), fixtures}});
    co_await call;
}

QCoro::Task<> MireluneService::setRhythmPalette(const QList<double>& xyPairs, const QList<int>& rgbBytes)
{
    // Each number is wrapped in its own QVariant so the channel receives plain variant lists; the
    // two lengths are not compared with each other.
    QVariantList pairs;
    for (double v : xyPairs)
        pairs.append(v);
    QVariantList bytes;
    for (int v : rgbBytes)
        bytes.append(v);
    auto call = invoke(QStringLiteral("setRhythmPalette"),
                       QVariantMap{{QStringLiteral("xyPairs"), pairs}, {QStringLiteral("rgbBytes"), bytes}});
    co_await call;
}

QCoro::Task<bool> MireluneService::configureGraphicsAudioBaseScale(double baseScale)
{
    // The scale is sent unclamped, and the result is true only for a Bool true reply.
    auto call = invoke(QStringLiteral("configureGraphicsAudioBaseScale"),
                       QVariantMap{{QStringLiteral("baseScale"), baseScale}});
    const auto reply = co_await call;
    co_return boolReply(reply);
}

QCoro::Task<> MireluneService::beginSustainedExecution()
{
    auto call = invoke(QStringLiteral("beginSustainedExecution"));
    const auto reply = co_await call;
    // A failure is only logged; the task completes either way.
    if (!reply)
        AppLog::debug(QStringLiteral("[MireluneService] beginSustainedExecution Exception: ") + failureText(reply));
}

QCoro::Task<> MireluneService::endSustainedExecution()
{
    auto call = invoke(QStringLiteral("endSustainedExecution"));
    const auto reply = co_await call;
    if (!reply)
        AppLog::debug(QStringLiteral("[MireluneService] endSustainedExecution Exception: ") + failureText(reply));
}

}  // namespace quorvel

#include "mirelune_service.moc"

#include "moc_mirelune_service.cpp"
