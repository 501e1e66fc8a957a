/*
 * Registers the capture plug-in on a method channel and an event channel, and answers method calls
 * by name. Loosely typed arguments are turned into exact integers, doubles, lists and fixture
 * descriptions before they reach the DSP engine. The plug-in owns a capture backend, a clock and a
 * debug log, and the constructor puts defaults in place of any that are missing. Engine settings
 * are changed under m_captureStateLock, while the graphics-audio base scale has a lock of its own.
 * Channel handlers reach the plug-in through a QPointer, and the destructor cancels the
 * interpolation timer and stops any stream before it releases the backend.
 */
#include "mirelune_plugin.h"

#include "guide/permission_guide_window_controller.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDebug>
#include <QThread>
#include <QVariantList>

#include <cmath>
#include <limits>

namespace mirelune {

using quorvel::MethodCall;
using quorvel::MethodResult;

namespace {

// Accepts either map flavour a caller may send; a hash is copied entry by entry into an ordered
// QVariantMap.
std::optional<QVariantMap> asStringMap(const QVariant& value)
{
    if (value.typeId() == QMetaType::QVariantMap)
        return value.toMap();
    if (value.typeId() == QMetaType::QVariantHash) {
        QVariantMap map;
        const QVariantHash hash = value.toHash();
        for (auto it = hash.begin(); it != hash.end(); ++it)
            map.insert(it.key(), it.value());
        // Any other type, including a list or a plain value, gives nullopt rather than an empty
        // map.
        return map;
    }
    return std::nullopt;
}

// Only these numeric metatypes count as numbers, so a bool, a string or a null QVariant is
// rejected even if it would convert.
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool isFloatingType(const QVariant& value)
{
    // Decides whether a value needs the range and fraction checks meant for doubles, or the
    // integer paths.
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

// A number whose value is exactly an integer that fits in 64 signed bits.
std::optional<int64_t> asInteger(const QVariant& value)
{
    // Returns nullopt for anything that isn't an exact 64-bit integer, for example 2.5 or 1e19,
    // while 3.0 gives 3.
    if (!isNumber(value))
        return std::nullopt;
    if (isFloatingType(value)) {
        const double d = value.toDouble();
        // The bounds are -2^63 inclusive and 2^63 exclusive, so the cast below stays in range; NaN
        // and infinities are refused first.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<int64_t>(d);
    }
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong) {
        const qulonglong u = value.toULongLong();
        // An unsigned value above INT64_MAX, such as 2^63, has no signed form and is refused.
        if (u > static_cast<qulonglong>(std::numeric_limits<int64_t>::max()))
            return std::nullopt;
        return static_cast<int64_t>(u);
    }
    // Every remaining integer type is signed or narrower than 64 bits, so toLongLong keeps it
    // whole.
    return value.toLongLong();
}

// A number exactly representable as a 64-bit float.
std::optional<double> asExactDouble(const QVariant& value)
{
    // Whole numbers that lose bits on the way to double are refused, for example 9007199254740993
    // (2^53+1), which rounds to ...992 and fails the check below.
    if (!isNumber(value))
        return std::nullopt;
    // A float or double is taken as it is; a NaN or an infinity passes through here.
    if (isFloatingType(value))
        return value.toDouble();
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong) {
        const qulonglong u = value.toULongLong();
        const auto d = static_cast<double>(u);
        // UINT64_MAX rounds up to 2^64 as a double, so that value is tested before the cast back,
        // which would otherwise be out of range.
        if (d >= 18446744073709551616.0 || static_cast<qulonglong>(d) != u)
            return std::nullopt;
        return d;
    }
    const qlonglong i = value.toLongLong();
    const auto d = static_cast<double>(i);
    // INT64_MAX likewise rounds to 2^63; the bound is checked before converting back.
    if (d >= 9223372036854775808.0 || static_cast<qlonglong>(d) != i)
        return std::nullopt;
    return d;
}

// All or nothing: one element that isn't a map fails the whole list. An empty list succeeds with
// an empty vector.
std::optional<std::vector<QVariantMap>> asListOfMaps(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    std::vector<QVariantMap> maps;
    for (const QVariant& item : value.toList()) {
        auto map = asStringMap(item);
        if (!map)
            return std::nullopt;
        maps.push_back(std::move(*map));
    }
    return maps;
}

// Fails as a whole when any element isn't an exactly representable number.
std::optional<std::vector<double>> asListOfNumbers(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    std::vector<double> numbers;
    for (const QVariant& item : value.toList()) {
        const auto d = asExactDouble(item);
        if (!d)
            return std::nullopt;
        numbers.push_back(*d);
    }
    return numbers;
}

// Fails as a whole when any element isn't an exact integer, so [1, 2.5] is rejected.
std::optional<std::vector<int64_t>> asListOfIntegers(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    std::vector<int64_t> numbers;
    for (const QVariant& item : value.toList()) {
        const auto i = asInteger(item);
        if (!i)
            return std::nullopt;
        numbers.push_back(*i);
    }
    return numbers;
}

// The conversion of a value that is there.
template <typename Convert>
auto convert(const std::optional<QVariant>& value, Convert convertValue) -> decltype(convertValue(*value))
{
    // An absent value stays absent, and the result type is whatever optional the converter
    // returns.
    if (!value)
        return std::nullopt;
    return convertValue(*value);
}

// Yields nullopt both when the arguments aren't a map and when the key is absent. A key that is
// present with a null value still yields that value, and the converters then reject it.
std::optional<QVariant> mapValue(const QVariant& arguments, const QString& key)
{
    const auto map = asStringMap(arguments);
    if (!map || !map->contains(key))
        return std::nullopt;
    return map->value(key);
}

// Missing or wrongly typed fields keep the struct's defaults, except that the coordinates fall
// back to 0.
HueRhythmFixtureDescription fixtureFrom(const QVariantMap& map)
{
    HueRhythmFixtureDescription fixture;
    const QVariant id = map.value(QStringLiteral("deviceId"));
    if (id.typeId() == QMetaType::QString)
        fixture.deviceId = id.toString().toStdString();
    const QVariant count = map.value(QStringLiteral("segmentCount"));
    if (isNumber(count)) {
        const double d = count.toDouble();
        // A floating count is clamped to ±9.2e18 and then truncated, so 3.7 becomes 3, while NaN
        // or an infinity becomes 0. Integer types are taken as they are.
        fixture.segmentCount = isFloatingType(count)
                                   ? (std::isfinite(d) ? static_cast<int64_t>(std::clamp(d, -9.2e18, 9.2e18)) : 0)
                                   : count.toLongLong();
    }
    auto coordinate = [&map](const char* key) {
        const QVariant v = map.value(QLatin1String(key));
        // Each coordinate is rounded through float precision, so 0.1 is stored as
        // 0.10000000149011612.
        return isNumber(v) ? static_cast<double>(static_cast<float>(v.toDouble())) : 0.0;
    };
    fixture.startX = coordinate("startX");
    fixture.startY = coordinate("startY");
    fixture.startZ = coordinate("startZ");
    fixture.endX = coordinate("endX");
    fixture.endY = coordinate("endY");
    fixture.endZ = coordinate("endZ");
    return fixture;
}

}  // namespace

// Builds the production dependencies: the backend chosen from the environment, a steady clock and
// the shared debug log. It logs which backend was picked and why before delegating.
MirelunePlugin* MirelunePlugin::registerWith(quorvel::Messenger& messenger)
{
    // The process-wide debug log outlives every plug-in.
    std::shared_ptr<const MireluneDebugLog> log(&MireluneDebugLog::shared(), [](const MireluneDebugLog*) {});
    QString reason;
    std::unique_ptr<CaptureBackend> backend = makeCaptureBackendFromEnvironment(&reason);
    const QString line = QStringLiteral("capture backend: %1 (%2)").arg(backend->name(), reason);
    log->log([&] { return line; });
    qInfo().noquote() << QStringLiteral("[Mirelune]") << line;
    return registerWith(messenger, std::move(backend), std::make_shared<SteadyCaptureClock>(), std::move(log));
}

// Wires both channels to a new plug-in whose Qt parent is the messenger, so the messenger's
// lifetime bounds the plug-in's.
MirelunePlugin* MirelunePlugin::registerWith(quorvel::Messenger& messenger, std::unique_ptr<CaptureBackend> backend,
                                             std::shared_ptr<CaptureClock> clock,
                                             std::shared_ptr<const MireluneDebugLog> debugLog)
{
    auto methodChannel = std::make_unique<quorvel::MethodChannel>(messenger, QString::fromLatin1(kMethodChannel),
                                                                  quorvel::ChannelSide::platform);
    const quorvel::EventChannel eventChannel(messenger, QString::fromLatin1(kEventChannel));
    auto* plugin = new MirelunePlugin(std::move(backend), std::move(clock), std::move(debugLog), &messenger);
    const QPointer<MirelunePlugin> weak(plugin);
    // After the plug-in is destroyed, method calls get notImplemented rather than being dropped.
    methodChannel->setMethodCallHandler([weak](const MethodCall& call, MethodResult result) {
        if (weak)
            weak->handle(call, result);
        else
            result.notImplemented();
    });
    plugin->m_methodChannel = std::move(methodChannel);
    // The listen and cancel callbacks do nothing once the plug-in is gone.
    eventChannel.setStreamHandler(quorvel::StreamHandler{
        [weak](const QVariant&, const quorvel::EventSink& sink) {
            if (weak)
                weak->onListen(sink);
        },
        [weak](const QVariant&) {
            if (weak)
                weak->onCancel();
        }});
    plugin->debugLog([] { return QStringLiteral("MirelunePlugin registered successfully"); });
    return plugin;
}

MirelunePlugin::MirelunePlugin(std::unique_ptr<CaptureBackend> backend, std::shared_ptr<CaptureClock> clock,
                               std::shared_ptr<const MireluneDebugLog> debugLog, QObject* parent)
    : QObject(parent), m_backend(std::move(backend)), m_clock(std::move(clock)), m_debugLog(std::move(debugLog))
{
    // Null dependencies are replaced, so every later use may dereference m_clock, m_debugLog and
    // m_backend.
    if (!m_clock)
        m_clock = std::make_shared<SteadyCaptureClock>();
    if (!m_debugLog)
        m_debugLog = std::make_shared<MireluneDebugLog>(false, QString());
    if (!m_backend) {
        QString reason;
        m_backend = makeCaptureBackendFromEnvironment(&reason);
        m_debugLog->log([&] { return QStringLiteral("capture backend: %1 (%2)").arg(m_backend->name(), reason); });
    }
    // The lambda holds its own shared_ptr to the log, so backend diagnostics still have a log to
    // write to whatever order the members are torn down in.
    m_backend->setDiagnosticLog([log = m_debugLog](const QString& line) { log->log([&] { return line; }); });
}

MirelunePlugin::~MirelunePlugin()
{
    // No thread may call into a plug-in that is going away.
    if (m_interpolationTimer)
        m_interpolationTimer->cancel();
    // The stream is taken out under the lock but stopped after releasing it, so stop() runs
    // without the capture lock held.
    std::shared_ptr<CaptureStream> stream;
    {
        std::lock_guard lock(m_captureStateLock);
        stream = std::move(m_scStream);
        // The generation is advanced and capturing is cleared together, under the same lock.
        ++m_captureGeneration;
        m_isCapturing = false;
    }
    if (stream)
        stream->stop();
    // The guide window is released before the backend because it was built holding a reference to
    // it.
    m_guide.reset();
    m_backend.reset();
}

// Dispatches on the method name; unknown names get notImplemented. For the setter calls, a missing
// or wrongly typed argument answers false and leaves the engine untouched.
void MirelunePlugin::handle(const MethodCall& call, MethodResult result)
{
    const QString& method = call.method;
    const QVariant& args = call.arguments;

    if (method == QLatin1String("supportsSystemSharingPicker")) {
        result.success(m_backend->supportsSystemPicker());
    } else if (method == QLatin1String("checkPermission")) {
        // The result is copied into the backend callback and answered whenever the backend
        // replies, possibly after handle has returned.
        m_backend->checkPermission([result](int status) mutable { result.success(status); });
    } else if (method == QLatin1String("requestPermission")) {
        m_backend->requestPermission([log = m_debugLog, result](bool granted) mutable {
            log->log([granted] { return QStringLiteral("requestPermission result=%1").arg(granted ? "true" : "false"); });
            result.success(granted);
        });
    } else if (method == QLatin1String("openSystemPermissionSettings")) {
        debugLog([] { return QStringLiteral("openSystemPrivacySettings called"); });
        m_backend->openPermissionSettings();
        result.success();
    } else if (method == QLatin1String("showPermissionGuideWindow")) {
        debugLog([] { return QStringLiteral("showPermissionGuideWindow called"); });
        const QPointer<MirelunePlugin> self(this);
        // Queued onto this object's thread. The call still answers true when the plug-in is gone
        // by then.
        QMetaObject::invokeMethod(
            this,
            [self, result]() mutable {
                if (self)
                    self->showPermissionGuide();
                result.success(true);
            },
            Qt::QueuedConnection);
    } else if (method == QLatin1String("closePermissionGuideWindow")) {
        debugLog([] { return QStringLiteral("closePermissionGuideWindow called"); });
        const QPointer<MirelunePlugin> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, result]() mutable {
                if (self && self->m_guide)
                    self->m_guide->close();
                result.success(true);
            },
            Qt::QueuedConnection);
    } else if (method == QLatin1String("relaunchApp")) {
        debugLog([] { return QStringLiteral("relaunchApp called"); });
        m_relauncher.relaunch(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
        result.success();
    } else if (method == QLatin1String("presentSystemPicker")) {
        presentSystemPicker();
        result.success();
    } else if (method == QLatin1String("getAvailableSources")) {
        getAvailableSources(result);
    } else if (method == QLatin1String("setAudioSensitivity")) {
        // Needs an exact integer: {"level": 3.0} is applied as 3, while {"level": 2.5} answers
        // false.
        const auto level = convert(mapValue(args, QStringLiteral("level")), asInteger);
        if (level) {
            std::lock_guard lock(m_captureStateLock);
            m_audioDspEngine.setSensitivityLevel(*level);
        }
        result.success(level.has_value());
    } else if (method == QLatin1String("setRhythmMasterBrightness")) {
        const auto value = convert(mapValue(args, QStringLiteral("value")), asExactDouble);
        if (value) {
            std::lock_guard lock(m_captureStateLock);
            m_audioDspEngine.setMasterBrightness(static_cast<float>(*value));
        }
        result.success(value.has_value());
    } else if (method == QLatin1String("setRhythmSegmentCount")) {
        const auto count = convert(mapValue(args, QStringLiteral("count")), asInteger);
        if (count) {
            std::lock_guard lock(m_captureStateLock);
            m_audioDspEngine.setSegmentCount(*count);
        }
        result.success(count.has_value());
    } else if (method == QLatin1String("setSpatialFixtures")) {
        // Accepts either {"fixtures": [...]} or a bare list of fixture maps.
        auto maps = convert(mapValue(args, QStringLiteral("fixtures")), asListOfMaps);
        if (!maps)
            maps = asListOfMaps(args);
        if (maps) {
            std::vector<HueRhythmFixtureDescription> fixtures;
            fixtures.reserve(maps->size());
            for (const QVariantMap& map : *maps)
                fixtures.push_back(fixtureFrom(map));
            std::lock_guard lock(m_captureStateLock);
            m_audioDspEngine.setSpatialFixtures(fixtures);
        }
        result.success(maps.has_value());
    } else if (method == QLatin1String("startRhythmTrace")) {
        startRhythmTrace(args);
        result.success(true);
    } else if (method == QLatin1String("setRhythmPalette")) {
        // With an "xyPairs" key, "rgbBytes" is optional and a bad one only leaves bytes empty.
        // Without that key, the whole argument is read as the pair list and no bytes are passed.
        std::optional<std::vector<double>> pairs = convert(mapValue(args, QStringLiteral("xyPairs")), asListOfNumbers);
        std::optional<std::vector<int64_t>> bytes;
        if (pairs)
            bytes = convert(mapValue(args, QStringLiteral("rgbBytes")), asListOfIntegers);
        else
            pairs = asListOfNumbers(args);
        if (pairs) {
            std::lock_guard lock(m_captureStateLock);
            m_audioDspEngine.setPalette(*pairs, bytes);
        }
        result.success(pairs.has_value());
    } else if (method == QLatin1String("startCapture")) {
        startCapture(call, result);
    } else if (method == QLatin1String("configureGraphicsAudioBaseScale")) {
        configureGraphicsAudioBaseScale(args, result);
    } else if (method == QLatin1String("beginSustainedExecution")) {
        beginSustainedExecution();
        result.success();
    } else if (method == QLatin1String("endSustainedExecution")) {
        endSustainedExecution();
        result.success();
    } else if (method == QLatin1String("checkAudioDriverStatus")) {
        result.success(m_backend->audioDeviceStatus());
    } else if (method == QLatin1String("installAudioDriver")) {
        result.success(m_backend->installAudioDevice());
    } else if (method == QLatin1String("stopCapture")) {
        stopCapture();
        result.success();
    } else {
        result.notImplemented();
    }
}

void MirelunePlugin::startRhythmTrace(const QVariant& arguments)
{
    // The duration defaults to 10000 ms and has a floor of one second, so 250 ms traces for 1 s.
    const double durationMs =
        convert(mapValue(arguments, QStringLiteral("durationMs")), asExactDouble).value_or(10000.0);
    const double now = m_clock->mediaSeconds();
    {
        std::lock_guard lock(m_captureStateLock);
        // interpolationTick writes trace rows while the media time is at or before this deadline.
        m_rhythmTraceDeadline = now + std::max(durationMs / 1000.0, 1.0);
    }
    // Called after the lock is released; the log's trace is restarted for the new window.
    m_debugLog->restartTrace();
}

void MirelunePlugin::configureGraphicsAudioBaseScale(const QVariant& arguments, MethodResult result)
{
    const auto value = mapValue(arguments, QStringLiteral("baseScale"));
    // Answers false when the key is missing or isn't numeric, leaving the scale as it was.
    if (!value || !isNumber(*value)) {
        result.success(false);
        return;
    }
    const auto scale = static_cast<float>(value->toDouble());
    // NaN and infinities are refused, including doubles too large for float such as 1e40, which
    // become infinite in the cast above.
    if (!std::isfinite(scale)) {
        result.success(false);
        return;
    }
    {
        std::lock_guard lock(m_graphicsAudioAnalyserLock);
        // Zero or negative gives 0, and the upper bound is 5, so 7.5 is stored as 5.
        m_graphicsAudioAnalyser.baseScale = scale <= 0.0f ? 0.0f : std::min(scale, 5.0f);
    }
    result.success(true);
}

float MirelunePlugin::graphicsAudioBaseScale() const
{
    std::lock_guard lock(m_graphicsAudioAnalyserLock);
    return m_graphicsAudioAnalyser.baseScale;
}

// Idempotent: a second begin keeps the existing token. Each new activity takes a fresh, increasing
// token.
void MirelunePlugin::beginSustainedExecution()
{
    if (m_sustainedExecutionActivity)
        return;
    m_sustainedExecutionActivity = ++m_nextActivityToken;
    debugLog([] { return QStringLiteral("sustained execution activity acquired"); });
}

// Ending when nothing is held is a no-op and logs nothing.
void MirelunePlugin::endSustainedExecution()
{
    if (!m_sustainedExecutionActivity)
        return;
    m_sustainedExecutionActivity.reset();
    debugLog([] { return QStringLiteral("sustained execution activity released"); });
}

void MirelunePlugin::showPermissionGuide()
{
    // Without a GUI application object no window can be created, so the call only logs.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        debugLog([] { return QStringLiteral("showPermissionGuideWindow: this process shows no windows"); });
        return;
    }
    // The controller is created once and reused, so repeated show calls act on the same window.
    if (!m_guide)
        m_guide = std::make_unique<PermissionGuideWindowController>(*m_backend, m_clock);
    const QPointer<MirelunePlugin> self(this);
    m_guide->show([self] {
        // When the guide reports success, the plug-in calls onPermissionGranted back over its own
        // method channel.
        if (self && self->m_methodChannel)
            self->m_methodChannel->invokeMethod(QStringLiteral("onPermissionGranted"), QVariant());
    });
}

void MirelunePlugin::getAvailableSources(MethodResult result)
{
    const QPointer<MirelunePlugin> self(this);
    // The main display is read before the asynchronous query, for the fallback answer and to mark
    // the main entry.
    const CaptureDisplay main = m_backend->mainDisplay();
    const std::shared_ptr<const MireluneDebugLog> log = m_debugLog;
    const qint64 ownPid = QCoreApplication::applicationPid();
    const QString ownBundle = QCoreApplication::applicationName();
    // Everything the callback needs is captured by value, so it does not touch the plug-in at all.
    m_backend->queryContent([result, main, log, ownPid, ownBundle](std::optional<CaptureContent> content,
                                                                   const QString& error) mutable {
        auto entry = [](int64_t id, const QString& title, const QString& appName, int targetType,
                        const CaptureRect& frame) {
            // targetType is 0 for displays and 1 for windows.
            return QVariantMap{{QStringLiteral("id"), QVariant::fromValue<qint64>(id)},
                               {QStringLiteral("title"), title},
                               {QStringLiteral("appName"), appName},
                               {QStringLiteral("targetType"), targetType},
                               {QStringLiteral("left"), frame.left},
                               {QStringLiteral("top"), frame.top},
                               {QStringLiteral("width"), frame.width},
                               {QStringLiteral("height"), frame.height}};
        };
        const QString screenApp = QStringLiteral("系统屏幕");
        // On failure the answer is a single main-display entry rather than an error.
        if (!content) {
            log->log([&] { return QStringLiteral("getAvailableSources failed or nil: error=") + error; });
            result.success(QVariantList{entry(main.id, QStringLiteral("主显示器"), screenApp, 0, main.frame)});
            return;
        }
        QVariantList sources;
        int n = 0;
        for (const CaptureDisplay& display : content->displays) {
            // n counts every display, the main one included, so the second display listed is
            // titled with 2 even if the first was the main one.
            ++n;
            const QString size = QStringLiteral("%1x%2").arg(display.width).arg(display.height);
            const QString title = display.id == main.id ? QStringLiteral("主显示器 (%1)").arg(size)
                                                        : QStringLiteral("显示器 %1 (%2)").arg(n).arg(size);
            CaptureRect frame = display.frame;
            // The size shown is the display's own width and height, replacing those of its frame.
            frame.width = static_cast<double>(display.width);
            frame.height = static_cast<double>(display.height);
            sources.append(entry(display.id, title, screenApp, 0, frame));
        }
        for (const CaptureWindow& window : content->windows) {
            // Windows of this process are skipped, matched by process id or by a bundle id equal
            // to the application name.
            if (window.owner && window.owner->processId == ownPid)
                continue;
            if (window.owner && !ownBundle.isEmpty() && window.owner->bundleId == ownBundle)
                continue;
            // Untitled windows and windows not on screen are left out as well.
            if (window.title.isEmpty() || !window.onScreen)
                continue;
            const QString appName = window.owner ? window.owner->name : QStringLiteral("应用窗口");
            sources.append(entry(window.id, window.title, appName, 1, window.frame));
        }
        log->log([&] { return QStringLiteral("getAvailableSources returning %1 sources").arg(sources.size()); });
        result.success(sources);
    });
}

// Copies the shared capture fields under one lock, so a caller sees values from a single moment.
MirelunePlugin::Snapshot MirelunePlugin::snapshot() const
{
    std::lock_guard lock(m_captureStateLock);
    Snapshot s;
    s.isCapturing = m_isCapturing;
    s.captureIncludesScreen = m_captureIncludesScreen;
    s.captureGeneration = m_captureGeneration;
    s.frameCount = m_frameCount;
    s.rhythmRenderSequence = m_rhythmRenderSequence;
    s.hasDspOutput = m_hasDspOutput;
    s.isEventDeliveryScheduled = m_isEventDeliveryScheduled;
    s.rhythmTraceDeadline = m_rhythmTraceDeadline;
    s.audioHopReadIndex = m_audioHopReadIndex;
    s.audioHopAccumulatorSize = m_audioHopAccumulator.size();
    s.graphicsAudioLeft = m_graphicsAudioLeft;
    s.graphicsAudioRight = m_graphicsAudioRight;
    s.graphicsAudioCapturedAtNs = m_graphicsAudioCapturedAtNs;
    s.audioPeakLevel = m_audioPeakLevel;
    s.hasStream = m_scStream != nullptr;
    s.lastHueVideoWidth = m_lastHueVideoWidth;
    s.sustainedExecution = m_sustainedExecutionActivity.has_value();
    return s;
}

}  // namespace mirelune

// The key under which the host registers the capture plug-in.
extern "C" __attribute__((visibility("default"))) const char* mirelune_plugin_key()
{
    // The host finds the plug-in by this exported C symbol.
    return "MirelunePlugin";
}

#include "moc_mirelune_plugin.cpp"
