/*
 * Turns a list of light colours and an intensity into a short processed colour list, then serves
 * three gradient stop lists and a key built from that list to QML. Each setter stores its value,
 * emits its own signal and calls rebuild(). rebuild() recomputes the processed list and emits
 * paletteChanged only when the result differs, so the derived properties update only on a real
 * change. The stop lists read processed colours by index, and an index past the end falls back to
 * the first colour.
 */
#include "shared/widgets/atmosphere_palette.h"

#include "core/color/hue_cpp_smooth_gradient.h"

#include <QPointF>

#include <algorithm>
#include <cmath>

namespace quorvel {
namespace {

QColor withOpacity(QColor color, double opacity)
{
    // The clamp matters for the default set: scaled alphas there can pass 1, and here they stop at
    // fully opaque.
    color.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

QVariantList toVariants(const QList<QColor>& colors)
{
    QVariantList list;
    for (const QColor& color : colors)
        list.append(color);
    return list;
}

} // namespace

AtmospherePalette::AtmospherePalette(QObject* parent) : QObject(parent)
{
    // With no colours yet and the default intensity, this fills m_processed with the default set,
    // so the layers have colours before QML assigns any.
    rebuild();
}

QList<QColor> AtmospherePalette::processedColors(const QList<QColor>& colors, double intensity)
{
    const double i = intensity;
    if (colors.isEmpty()) {
        QList<QColor> defaults{QColor::fromRgba(0x3B3B82F6u), QColor::fromRgba(0x338B5CF6u),
                               QColor::fromRgba(0x3BEC4899u), QColor::fromRgba(0x3B3B82F6u)};
        // Within 0.01 of the default, the stock alphas stand as written. Otherwise each is scaled
        // in proportion: at intensity 0.44 an alpha of 0x33 (0.2) becomes 0.4, and at 1.0 an alpha
        // of 0x3B (about 0.23) would be about 1.05 and clamps to 1.
        if (std::abs(i - kDefaultIntensity) > 0.01) {
            for (QColor& color : defaults)
                color = withOpacity(color, color.alphaF() * i / kDefaultIntensity);
        }
        return defaults;
    }
    if (colors.size() == 1) {
        const QColor& c = colors.first();
        // One colour is spread over four stops whose alpha runs from the intensity down to 63 %
        // and 36 % of it and back up. At 0.22 that gives 0.22, about 0.139, about 0.079 and 0.22.
        return {withOpacity(c, i), withOpacity(c, 0.63 * i), withOpacity(c, 0.36 * i), withOpacity(c, i)};
    }
    QList<QColor> smooth = HueCppSmoothGradient::build(colors, 5);
    for (QColor& color : smooth)
        color = withOpacity(color, i);
    return smooth;
}

QString AtmospherePalette::layerKey(const QList<QColor>& processed)
{
    QStringList parts;
    for (const QColor& color : processed)
        parts.append(QString::number(color.rgba(), 16));
    return parts.join(QLatin1Char('-'));
}

void AtmospherePalette::setIntensity(double intensity)
{
    if (intensity == m_intensity)
        return;
    m_intensity = intensity;
    Q_EMIT intensityChanged();
    rebuild();
}

void AtmospherePalette::setColors(const QList<QColor>& colors)
{
    if (colors == m_colors)
        return;
    m_colors = colors;
    Q_EMIT colorsChanged();
    rebuild();
}

void AtmospherePalette::rebuild()
{
    QList<QColor> processed = processedColors(m_colors, m_intensity);
    // Equal results are skipped, so a new colour list or intensity that yields the same processed
    // colours leaves paletteChanged, and with it the key and stop lists, unsignalled.
    if (processed == m_processed)
        return;
    m_processed = std::move(processed);
    Q_EMIT paletteChanged();
}

QColor AtmospherePalette::at(int index) const
{
    if (m_processed.isEmpty())
        return QColor(Qt::transparent);
    return index < m_processed.size() ? m_processed[index] : m_processed.first();
}

double AtmospherePalette::scaled(double factor) const
{
    return std::clamp(factor * m_intensity, 0.0, 1.0);
}

QVariantList AtmospherePalette::linearColors() const
{
    // The last stop is the base colour at a fixed 10 % and does not follow the intensity. The
    // others do: at 0.22 the first gets 1.8 × 0.22 ≈ 0.40, and at 0.6 it clamps to 1.
    return toVariants({withOpacity(at(0), scaled(1.8)), withOpacity(at(1), scaled(1.2)),
                       withOpacity(at(2), scaled(0.6)), withOpacity(QColor::fromRgba(kBaseColor), 0.1)});
}

QVariantList AtmospherePalette::firstRadialColors() const
{
    // Each radial list ends in transparent, so the colour fades out toward the gradient's edge.
    return toVariants({withOpacity(at(0), scaled(2.0)), withOpacity(at(1), scaled(0.8)), QColor(Qt::transparent)});
}

QVariantList AtmospherePalette::secondRadialColors() const
{
    return toVariants({withOpacity(at(2), scaled(1.5)), withOpacity(at(0), scaled(0.5)), QColor(Qt::transparent)});
}

QVariantList AtmospherePalette::colorsValue() const
{
    return toVariants(m_colors);
}

void AtmospherePalette::setColorsValue(const QVariantList& colors)
{
    QList<QColor> list;
    for (const QVariant& color : colors)
        list.append(color.value<QColor>());
    setColors(list);
}

QVariantMap AppVisualTokens::buildAtmosphere(const QVariantList& colors)
{
    return {
        {QStringLiteral("colors"), colors},
        {QStringLiteral("intensity"), AtmospherePalette::kDefaultIntensity},
        {QStringLiteral("animate"), false},
        {QStringLiteral("animationSpeed"), 8.0},
        {QStringLiteral("blurSigma"), 75.0},
        {QStringLiteral("begin"), QPointF(-1, -1)},
        {QStringLiteral("end"), QPointF(1, 1)},
        {QStringLiteral("baseColor"), QColor::fromRgba(AtmospherePalette::kBaseColor)},
        {QStringLiteral("enabled"), false},
    };
}

} // namespace quorvel

#include "moc_atmosphere_palette.cpp"
