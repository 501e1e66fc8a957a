/*
 * Turns a list of scene colours into n gradient colours. build returns nothing for an empty list
 * and n copies when every colour is the same; otherwise buildViaNative reduces the colours to at
 * most eight pickers, places them on the standard wheel, asks the path runtime for gradient points
 * and reads their colours back off the wheel. An exception on that route is logged and, like an
 * empty answer, hands the request to the perceptual gradient. normalizeCount resamples the
 * engine's answer whenever its length differs from n.
 */
#include "core/color/hue_cpp_smooth_gradient.h"

#include "core/color/display_color.h"
#include "core/color/hue_cpp_picker_mapper.h"
#include "core/color/hue_cpp_picker_path_runtime.h"
#include "core/color/hue_perceptual_gradient.h"
#include "log/app_log.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace quorvel {
namespace {

// The engine takes at most eight pickers: longer lists keep eight colours
// spread evenly over the list, the ends included.
QList<QColor> pickerColors(const QList<QColor>& colors)
{
    constexpr qsizetype kMax = PickerPathCapacity::pickers;
    if (colors.size() <= kMax)
        return colors;
    QList<QColor> picked;
    picked.reserve(kMax);
    for (qsizetype i = 0; i < kMax; ++i)
        picked.append(colors[qsizetype(std::round(double(i) * double(colors.size() - 1) / double(kMax - 1)))]);
    return picked;
}

QList<QColor> buildViaNative(const QList<QColor>& colors, int n, HueCppPickerMapper& mapper,
                             HueCppPickerPathRuntime& pathRuntime)
{
    QList<QPointF> points;
    for (const QColor& color : pickerColors(colors))
        points.append(mapper.displayColorToDisplayPoint(color));
    if (points.isEmpty())
        return {};

    // The gradient count is held to the engine's 32-point capacity and the control count to 2..5,
    // so a single picker still asks for two control points. Any failure raised here, such as the
    // code 4 for too many gradient points, reaches build's catch and ends in the fallback.
    const HueCppPickerPathResult path = pathRuntime.build(
        std::clamp(n, 2, PickerPathCapacity::gradientPoints), points, std::clamp(int(points.size()), 2, 5));
    if (path.gradientPoints.isEmpty())
        return {};
    QList<QColor> gradient;
    gradient.reserve(path.gradientPoints.size());
    for (const QPointF& point : path.gradientPoints)
        gradient.append(mapper.displayPointToDisplayColor(point, false));
    // The engine's gradient length may differ from n, so the wheel colours are stretched or
    // squeezed to exactly n.
    return gradient.size() == n ? gradient : HueCppSmoothGradient::normalizeCount(gradient, n);
}

QColor lerpComponents(const QColor& a, const QColor& b, double t)
{
    // Plain linear blend of float channels, alpha included: t = 0 gives a, t = 1 gives b.
    auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return DisplayColor::fromRgbF(mix(DisplayColor::red(a), DisplayColor::red(b)),
                                  mix(DisplayColor::green(a), DisplayColor::green(b)),
                                  mix(DisplayColor::blue(a), DisplayColor::blue(b)),
                                  mix(DisplayColor::alpha(a), DisplayColor::alpha(b)));
}

} // namespace

QList<QColor> HueCppSmoothGradient::build(const QList<QColor>& colors, int count)
{
    return build(colors, count, HueCppPickerMapper::instance(), HueCppPickerPathRuntime::instance());
}

QList<QColor> HueCppSmoothGradient::build(const QList<QColor>& colors, int count, HueCppPickerMapper& mapper,
                                          HueCppPickerPathRuntime& pathRuntime)
{
    const int n = std::max(count, 2);
    if (colors.isEmpty())
        return {};
    // Colours are compared by their 8-bit RGBA value, so colours that differ only at finer
    // precision count as identical.
    const QRgb first = colors.first().rgba();
    if (std::all_of(colors.cbegin(), colors.cend(), [first](const QColor& c) { return c.rgba() == first; }))
        return QList<QColor>(n, colors.first());

    QList<QColor> result;
    try {
        result = buildViaNative(colors, n, mapper, pathRuntime);
    } catch (const std::exception& error) {
        AppLog::print(QStringLiteral("[HueCppSmoothGradient] Native FFI gradient fallback: ")
                      + QString::fromStdString(error.what()));
        result.clear();
    } catch (...) {
        AppLog::print(QStringLiteral("[HueCppSmoothGradient] Native FFI gradient fallback: unknown error"));
        result.clear();
    }
    // An empty result, whether from a failure or from the native route, always falls back.
    return result.isEmpty() ? HuePerceptualGradient::build(colors, n) : result;
}

QList<QColor> HueCppSmoothGradient::normalizeCount(const QList<QColor>& colors, int n)
{
    const qsizetype m = colors.size();
    if (m == 0)
        return {};
    if (m == n)
        return colors;
    // A single colour is simply repeated; a negative n gives an empty list.
    if (m == 1)
        return QList<QColor>(std::max(n, 0), colors.first());
    QList<QColor> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        // n == 1 would divide by zero, so the only sample takes the first colour.
        const double t = n == 1 ? 0.0 : double(i) / double(n - 1);
        const double pos = t * double(m - 1);
        const qsizetype lo = qsizetype(std::floor(pos));
        // The last sample lands exactly on the last colour and hi is held at the end. With m = 3
        // and n = 5, pos runs 0, 0.5, 1, 1.5, 2; at pos 2, lo = 2 and hi stays 2.
        const qsizetype hi = std::min(lo + 1, m - 1);
        out.append(lerpComponents(colors[lo], colors[hi], pos - double(lo)));
    }
    return out;
}

} // namespace quorvel
