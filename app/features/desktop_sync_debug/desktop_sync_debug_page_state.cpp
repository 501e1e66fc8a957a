/*
 * Backs the desktop sync debug page. It asks the capture service for the permission and the list
 * of sources, starts and stops capture, and turns each capture event into texts and colours for
 * the page. The public actions start coroutines that are not awaited. Each coroutine checks a
 * QPointer after every await and stops if the page state has been destroyed. The capturing flag
 * and the figures change only in onStats, so a start or stop takes effect on the page when the
 * next event arrives.
 */
#include "features/desktop_sync_debug/desktop_sync_debug_page_state.h"

#include "core/mirelune/hue_color_engine_bridge.h"
#include "core/mirelune/mirelune_service.h"
#include "core/services/app_snackbar.h"

#include <QPointer>

#include <cmath>

namespace quorvel {

namespace {

// The worked example of the colour-science card: a light at (0.5, 0.5, 0)
// inside an effect radius of 1.5, which always gives full alpha.
const double kExampleDistance = std::sqrt(0.5);
// The light sits at (0.5, 0.5, 0), so its distance from the origin is sqrt(0.25 + 0.25) ≈ 0.707.
constexpr double kExampleRadius = 1.5;

double exampleAttenuation()
{
    // Returns only 0 or 1. With a distance of 0.707 and a radius of 1.5 the result is 1.0.
    if (kExampleRadius <= 0 || kExampleDistance >= kExampleRadius)
        return 0.0;
    return 1.0;
}

}  // namespace

DesktopSyncDebugPageState::DesktopSyncDebugPageState(QObject* parent)
    : DesktopSyncDebugPageState(MireluneService::instance(), parent)
{
}

DesktopSyncDebugPageState::DesktopSyncDebugPageState(MireluneService& service, QObject* parent)
    : QObject(parent), m_service(service)
{
    // Starts the first load before the signal connections are made; the coroutine runs until its
    // first await and the constructor then continues.
    refresh();
    connect(&m_service, &MireluneService::statsReceived, this, &DesktopSyncDebugPageState::onStats);
    connect(&m_service, &MireluneService::needsRelaunch, this, &DesktopSyncDebugPageState::onNeedsRelaunch);
}

// A running capture keeps running when the page closes.
DesktopSyncDebugPageState::~DesktopSyncDebugPageState() = default;

void DesktopSyncDebugPageState::refresh()
{
    initPermissionAndSources();
}

void DesktopSyncDebugPageState::requestPermission()
{
    handleRequestPermission();
}

void DesktopSyncDebugPageState::toggleCapture()
{
    handleToggleCapture();
}

void DesktopSyncDebugPageState::openSystemPermissionSettings()
{
    m_service.openSystemPermissionSettings();
}

void DesktopSyncDebugPageState::presentSystemPicker()
{
    m_service.presentSystemPicker();
}

void DesktopSyncDebugPageState::relaunchApp()
{
    m_service.relaunchApp();
}

void DesktopSyncDebugPageState::selectSource(int index)
{
    // Ignored while capturing, outside the list, or when the index is already selected. With three
    // sources, index 3 and index -1 are both dropped.
    if (m_capturing || index < 0 || index >= m_sources.size() || index == m_selected)
        return;
    m_selected = index;
    emit selectionChanged();
}

QCoro::Task<> DesktopSyncDebugPageState::initPermissionAndSources()
{
    const QPointer<DesktopSyncDebugPageState> self(this);
    MireluneService* service = &m_service;
    auto checking = service->checkPermission();
    // The state fields are written only after both replies have arrived, so the permission and the
    // source list change together.
    const DesktopPermissionStatus status = co_await checking;
    if (!self)
        co_return;
    auto listing = service->getAvailableSources();
    QList<DisplayWindowInfo> sources = co_await listing;
    if (!self)
        co_return;
    m_permission = status;
    m_sources = std::move(sources);
    // A refresh selects the first source of the new list again.
    m_selected = m_sources.isEmpty() ? -1 : 0;
    emit permissionChanged();
    emit sourcesChanged();
    emit selectionChanged();
}

QCoro::Task<> DesktopSyncDebugPageState::handleRequestPermission()
{
    const QPointer<DesktopSyncDebugPageState> self(this);
    auto requesting = m_service.requestPermission();
    const bool granted = co_await requesting;
    if (!self)
        co_return;
    // Awaited before the snackbar, so the page shows the refreshed permission and sources when the
    // message appears.
    auto refreshing = initPermissionAndSources();
    co_await refreshing;
    if (!self)
        co_return;
    // The message depends only on the reply. A false reply gets a hint about the system settings
    // and the automatic relaunch, not an error.
    AppSnackbar::instance().show(
        {},
        granted ? QStringLiteral("录屏与系统音频授权成功！")
                : QStringLiteral("系统授权弹窗已调起。如果在【系统设置】中勾选允许，App 将提示自动重启激活。"),
        kSnackbarMs);
}

QCoro::Task<> DesktopSyncDebugPageState::handleToggleCapture()
{
    const QPointer<DesktopSyncDebugPageState> self(this);
    // The flag is not changed here; the stop is reflected when the next statistics event reports
    // capturing as false.
    if (m_capturing) {
        auto stopping = m_service.stopCapture();
        co_await stopping;
        co_return;
    }
    // The choice is read before the await, so a refresh that lands during the start cannot change
    // which source is used.
    const DisplayWindowInfo* selected = m_selected >= 0 ? &m_sources[m_selected] : nullptr;
    auto starting = m_service.startCapture(selected ? selected->targetType : MireluneTargetType::display,
                                           selected ? std::optional<qint64>(selected->id) : std::nullopt);
    const bool ok = co_await starting;
    // A failure message is shown only if the page state still exists after the await.
    if (!ok && self)
        AppSnackbar::instance().show({}, QStringLiteral("启动采集失败，请检查系统权限与设备状态。"), kSnackbarMs);
}

void DesktopSyncDebugPageState::onStats(const CaptureFrameStats& stats)
{
    m_stats = stats;
    // The only place the capturing flag is set, so the page follows the service's real state
    // rather than button presses.
    m_capturing = stats.isCapturing;
    emit statsChanged();
}

void DesktopSyncDebugPageState::onNeedsRelaunch(bool value)
{
    // A false value is ignored; only the first true one opens the dialog, and later ones are
    // dropped for this page's life.
    if (!value || m_relaunchDialogShown)
        return;
    m_relaunchDialogShown = true;
    emit relaunchDialogRequested();
}

QString DesktopSyncDebugPageState::sourceLabel(const DisplayWindowInfo& source)
{
    // Truncates toward zero, so a frame 1920.7 wide shows as 1920; a label reads like "Editor
    // (App) [1920x1080]".
    const auto whole = [](double v) { return QString::number(static_cast<qint64>(std::trunc(v))); };
    return source.title + QStringLiteral(" (") + source.appName + QStringLiteral(") [") +
           whole(source.frame.right() - source.frame.left()) + QLatin1Char('x') +
           whole(source.frame.bottom() - source.frame.top()) + QLatin1Char(']');
}

QStringList DesktopSyncDebugPageState::sourceLabels() const
{
    QStringList labels;
    for (const DisplayWindowInfo& source : m_sources)
        labels.append(sourceLabel(source));
    return labels;
}

QString DesktopSyncDebugPageState::fpsText() const
{
    return QString::number(m_stats.fps, 'f', 1) + QStringLiteral(" FPS");
}

QString DesktopSyncDebugPageState::processedFramesText() const
{
    return QString::number(m_stats.processedFrames) + QStringLiteral(" 帧");
}

QString DesktopSyncDebugPageState::statusText() const
{
    return m_capturing ? QStringLiteral("运行中") : QStringLiteral("空闲");
}

QList<QColor> DesktopSyncDebugPageState::zoneColorsOf(const CaptureFrameStats& stats)
{
    static const QList<QColor> defaults{QColor(0x2196F3), QColor(0xE91E63), QColor(0x4CAF50), QColor(0xFF9800),
                                        QColor(0x9C27B0)};
    const QList<QRgb> zones = stats.screenColorField.toLegacyFiveZones();
    QList<QColor> colors;
    // The result always has five entries. With three zones, positions 0–2 come from the event and
    // positions 3–4 come from the defaults; zones beyond the fifth are dropped.
    for (qsizetype i = 0; i < defaults.size(); ++i)
        colors.append(i < zones.size() ? QColor::fromRgba(zones[i]) : defaults[i]);
    return colors;
}

QVariantList DesktopSyncDebugPageState::zoneColors() const
{
    QVariantList list;
    for (const QColor& c : zoneColorsOf(m_stats))
        list.append(c);
    return list;
}

QList<QColor> DesktopSyncDebugPageState::audioGradientColors(double level)
{
    struct Stop {
        double hue, perLevel, saturation, value;
    };
    static const Stop stops[] = {
        {200, 60, 0.85, 0.95}, {260, 90, 0.9, 1.0}, {320, 120, 0.95, 1.0}, {30, 70, 0.9, 0.95}, {120, 80, 0.85, 0.9},
    };
    QList<QColor> colors;
    for (const Stop& s : stops) {
        // The hue moves perLevel degrees per unit of level and wraps at 360. For the third stop at
        // level 0.5: 320 + 60 = 380 becomes 20.
        double hue = std::fmod(s.hue + s.perLevel * level, 360.0);
        // fmod keeps the sign of its argument: at level -4 the third stop gives -160, which
        // becomes 200 here.
        if (hue < 0)
            hue += 360.0;
        colors.append(QColor::fromHsvF(static_cast<float>(hue / 360.0), static_cast<float>(s.saturation),
                                       static_cast<float>(s.value)));
    }
    return colors;
}

QVariantList DesktopSyncDebugPageState::gradientColors() const
{
    QVariantList list;
    for (const QColor& c : audioGradientColors(m_stats.audioPeakLevel))
        list.append(c);
    return list;
}

QString DesktopSyncDebugPageState::gradientLabel() const
{
    // The level is truncated to a whole percent, so 0.567 shows as 56.
    return QStringLiteral("音乐律动 5-Color 渐变流动 (音频 Level: %1%)")
        .arg(static_cast<qint64>(std::trunc(m_stats.audioPeakLevel * 100)));
}

QColor DesktopSyncDebugPageState::sampleColor() const
{
    const QList<QRgb> zones = m_stats.sampledZones();
    // The first sampled zone drives the RGB text, the CIE text and the blended colour; with no
    // zones a fixed colour is used instead.
    return zones.isEmpty() ? QColor(0x1E88E5) : QColor::fromRgba(zones.first());
}

QString DesktopSyncDebugPageState::sampleRgbText() const
{
    const QColor c = sampleColor();
    return QStringLiteral("sRGB 采样色: RGB(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

QString DesktopSyncDebugPageState::cieText() const
{
    const ColorCIE cie = HueColorEngineBridge::rgbToCIE(sampleColor());
    // Four decimals for x and y and three for the luminance Y.
    return QStringLiteral("CIE 1931 坐标: x = %1, y = %2 (亮度 Y: %3)")
        .arg(cie.x, 0, 'f', 4)
        .arg(cie.y, 0, 'f', 4)
        .arg(cie.Y, 0, 'f', 3);
}

QColor DesktopSyncDebugPageState::blendedColor() const
{
    QColor sample = sampleColor();
    // The example attenuation (1.0 here) becomes the sample's alpha before the bridge blends it.
    sample.setAlphaF(static_cast<float>(exampleAttenuation()));
    return HueColorEngineBridge::blendAlphaOver(sample);
}

QString DesktopSyncDebugPageState::distanceText() const
{
    // sqrt(0.5) printed with two decimals reads 0.71.
    return QStringLiteral("3D 灯光坐标 (0.5, 0.5, 0) | 欧氏距离: %1m").arg(kExampleDistance, 0, 'f', 2);
}

QString DesktopSyncDebugPageState::attenuationText() const
{
    // 1.0 × 100 printed with one decimal reads 100.0.
    return QStringLiteral("EaseInQuad 衰减 Alpha: %1% | 混合后色彩").arg(exampleAttenuation() * 100, 0, 'f', 1);
}

}  // namespace quorvel

#include "moc_desktop_sync_debug_page_state.cpp"
