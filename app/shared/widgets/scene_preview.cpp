/*
 * Computes what the scene cards, gallery and palette dialog draw: palette order, display colours,
 * decode widths, gallery scale and opacity, and the map a card reads. ScenePreviewTools hands the
 * palette dots to QML. SceneImageRetry turns an address into the source the picture loads.
 * setAddress resets the count and bumps a generation, and loadFailed schedules one delayed retry
 * at a time. The timer's callback does nothing if the generation moved on; otherwise it counts the
 * retry and rebuilds the source.
 */
#include "shared/widgets/scene_preview.h"

#include "core/color/hue_temperature_mapper.h"
#include "core/models/scene_pod_model.h"
#include "core/utils/clock.h"
#include "l10n/translator.h"

#include <QUrlQuery>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>
#include <vector>

namespace quorvel {

// Indices are sorted rather than colours, so equal keys fall back to index order. Example: (0.5,
// 0.4) has key 0.46 and (0.3, 0.6) has key 0.42, so the first comes first wherever it stood.
QList<XYYColor> ScenePreview::sortXyyColorsForPreview(const QList<XYYColor>& colors)
{
    std::vector<qsizetype> order(std::size_t(colors.size()));
    std::iota(order.begin(), order.end(), 0);
    const auto key = [&](qsizetype i) { return 0.6 * colors[i].x() + 0.4 * colors[i].y(); };
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const double ka = key(a), kb = key(b);
        return ka != kb ? ka > kb : a < b;
    });
    QList<XYYColor> sorted;
    sorted.reserve(colors.size());
    for (qsizetype i : order)
        sorted.append(colors[i]);
    return sorted;
}

QColor ScenePreview::previewColorFrom(const XYYColor& value)
{
    return value.toRgb();
}

QColor ScenePreview::previewColorFrom(const QVariant& value)
{
    // Only an exact QColor or QVariantMap type matches. A colour name passed as a string gives the
    // fallback grey, and so does a map with x or y missing or not finite.
    if (value.metaType() == QMetaType::fromType<QColor>())
        return value.value<QColor>();
    if (value.metaType() == QMetaType::fromType<QVariantMap>()) {
        const QVariantMap map = value.toMap();
        bool okX = false, okY = false;
        const double x = map.value(QStringLiteral("x")).toDouble(&okX);
        const double y = map.value(QStringLiteral("y")).toDouble(&okY);
        if (okX && okY && std::isfinite(x) && std::isfinite(y))
            return XYYColor::fromDisplayCieXY({x, y}).toRgb();
    }
    return kFallbackGrey;
}

int ScenePreview::resolveCacheImageWidth(double devicePixelRatio, double width)
{
    // Example: ratio 2 at the card width 140 gives 280. The result is rounded and held to 1–4096,
    // and NaN or infinite input gives 1.
    const double pixels = devicePixelRatio * width;
    if (!std::isfinite(pixels))
        return 1;
    return int(std::clamp(std::round(pixels), 1.0, 4096.0));
}

QString ScenePreview::buildRetryUrl(const QString& address, int attempt)
{
    if (attempt <= 0)
        return address;
    QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return address + QStringLiteral("?retry=") + QString::number(attempt);
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("retry"));
    query.addQueryItem(QStringLiteral("retry"), QString::number(attempt));
    url.setQuery(query);
    return url.toString();
}

bool ScenePreview::isFetchableAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

int ScenePreview::clampGalleryIndex(int initialIndex, int count)
{
    return count <= 0 ? 0 : std::clamp(initialIndex, 0, count - 1);
}

double ScenePreview::galleryCardScale(double page, int cardIndex)
{
    // Example: page 0.5 for card 0 gives 0.95; a card one page or more away stays at 0.9.
    const double d = std::abs(page - cardIndex);
    return std::clamp(1.0 - 0.1 * d, 0.9, 1.0);
}

double ScenePreview::galleryCardOpacity(double scale)
{
    // Maps scale 0.9–1 onto opacity 0.65–1; for example, 0.95 gives 0.825.
    return std::clamp(0.65 + 0.35 * (scale - 0.9) / 0.1, 0.0, 1.0);
}

bool ScenePreview::hasCredits(const ScenePodModel& scene)
{
    const auto present = [](const std::optional<QString>& value) { return value && !value->isEmpty(); };
    return present(scene.author()) && present(scene.sourceUrl()) && present(scene.license());
}

QVariantMap ScenePreview::cardData(const ScenePodModel& scene)
{
    QVariantList colors;
    for (const XYYColor& color : sortXyyColorsForPreview(scene.colors()))
        colors.append(previewColorFrom(color));
    const std::optional<QString>& local = scene.localImageName();
    // localSource is "qrc:/" plus the bundled name, or empty. presetBadge is set only for a preset
    // id above zero, and a missing id counts as 0.
    return {
        {QStringLiteral("name"), tr(scene.name())},
        {QStringLiteral("localSource"),
         local && !local->isEmpty() ? QStringLiteral("qrc:/") + *local : QString()},
        {QStringLiteral("remoteUrl"), scene.remoteDisplayImageUrl().value_or(QString())},
        {QStringLiteral("colors"), colors},
        {QStringLiteral("author"), scene.author().value_or(QString())},
        {QStringLiteral("sourceUrl"), scene.sourceUrl().value_or(QString())},
        {QStringLiteral("license"), scene.license().value_or(QString())},
        {QStringLiteral("hasCredits"), hasCredits(scene)},
        {QStringLiteral("presetBadge"), scene.presetID().value_or(0) > 0},
    };
}

ScenePreview::PreviewDots ScenePreview::resolvePreviewDots(const QVariantList& colors, int colorTemperature)
{
    PreviewDots result;
    for (const QVariant& value : colors)
        result.dots.append(previewColorFrom(value));
    // Exactly five colours add the white dot; any other count, zero included, leaves it unset.
    if (colors.size() == 5)
        result.white = HueTemperatureMapper::temperatureToDisplayColor(colorTemperature);
    return result;
}

QVariantMap ScenePreviewTools::previewDots(const QVariantList& colors, int colorTemperature) const
{
    const ScenePreview::PreviewDots dots = ScenePreview::resolvePreviewDots(colors, colorTemperature);
    QVariantList list;
    for (const QColor& dot : dots.dots)
        list.append(dot);
    QVariantMap result{{QStringLiteral("dots"), list}};
    // Without a white dot the key is left out, which QML reads as undefined.
    if (dots.white)
        result.insert(QStringLiteral("white"), *dots.white);
    return result;
}

// ---- retrying picture ---------------------------------------------------------------

SceneImageRetry::SceneImageRetry(QObject* parent) : QObject(parent) {}

void SceneImageRetry::setAddress(const QString& address)
{
    if (address == m_address)
        return;
    // A new address starts over at attempt 0. The generation bump makes any retry still pending
    // for the old address return early.
    m_address = address;
    m_retries = 0;
    m_scheduled = false;
    ++m_generation;
    Q_EMIT addressChanged();
    updateSource();
}

void SceneImageRetry::updateSource()
{
    const QUrl next = ScenePreview::isFetchableAddress(m_address)
        ? QUrl(ScenePreview::buildRetryUrl(m_address, m_retries))
        : QUrl();
    m_source = next;
    Q_EMIT sourceChanged();
}

void SceneImageRetry::loadFailed()
{
    // Ignored when the address is not fetched, when kMaxRetries are used up, or while a retry is
    // pending. The delay grows with the count: 300 ms after the first failure and 600 ms after the
    // second; a third failure is ignored.
    if (m_source.isEmpty() || m_retries >= kMaxRetries || m_scheduled)
        return;
    m_scheduled = true;
    const int generation = m_generation;
    singleShot(std::chrono::milliseconds((m_retries + 1) * kRetryStepMs), this, [this, generation] {
        if (generation != m_generation)
            return;
        m_scheduled = false;
        ++m_retries;
        updateSource();
    });
}

} // namespace quorvel

#include "moc_scene_preview.cpp"
