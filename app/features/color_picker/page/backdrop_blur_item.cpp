/*
 * Blurs a grabbed image on the CPU. The image is shrunk to a quarter, run through three horizontal
 * and vertical box passes, and scaled back up. Setting source or sigma recomputes the blur
 * straight away and schedules a repaint; paint only draws the stored result.
 */
#include "features/color_picker/page/backdrop_blur_item.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorvel {
namespace {

// One box pass along rows (horizontal) or columns, premultiplied ARGB.
void boxPass(QImage& image, int radius, bool horizontal)
{
    const int w = image.width();
    const int h = image.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    // One line is buffered because the pass writes in place, while later windows still need the
    // original values.
    std::vector<QRgb> line(static_cast<std::size_t>(length));
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> QRgb& {
            return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(l))[i]
                              : reinterpret_cast<QRgb*>(image.scanLine(i))[l];
        };
        for (int i = 0; i < length; ++i)
            line[std::size_t(i)] = at(i);
        int sum[4] = {0, 0, 0, 0};
        auto add = [&](QRgb p, int sign) {
            sum[0] += sign * qAlpha(p);
            sum[1] += sign * qRed(p);
            sum[2] += sign * qGreen(p);
            sum[3] += sign * qBlue(p);
        };
        const int window = 2 * radius + 1;
        for (int i = -radius; i <= radius; ++i)
            add(line[std::size_t(std::clamp(i, 0, length - 1))], 1);
        for (int i = 0; i < length; ++i) {
            // Averaging premultiplied channels keeps every colour channel at or below alpha.
            // Integer division truncates.
            at(i) = qRgba(sum[1] / window, sum[2] / window, sum[3] / window, sum[0] / window);
            // Sliding the window drops the pixel at i − radius and adds the one at i + radius + 1,
            // so each pixel costs constant work whatever the radius.
            add(line[std::size_t(std::clamp(i - radius, 0, length - 1))], -1);
            add(line[std::size_t(std::clamp(i + radius + 1, 0, length - 1))], 1);
        }
    }
}

} // namespace

BackdropBlurItem::BackdropBlurItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void BackdropBlurItem::setSource(const QVariant& source)
{
    m_source = source;
    rebuild();
    // The blur is rebuilt even when the same source is set again.
    Q_EMIT sourceChanged();
}

void BackdropBlurItem::setSigma(double sigma)
{
    if (qFuzzyCompare(m_sigma, sigma))
        return;
    m_sigma = sigma;
    rebuild();
    // Sigma shares the sourceChanged signal with source.
    Q_EMIT sourceChanged();
}

void BackdropBlurItem::rebuild()
{
    // A source that holds no QImage yields a null image, and paint then draws nothing.
    m_blurred = blur(m_source.value<QImage>(), m_sigma);
    update();
}

QImage BackdropBlurItem::blur(const QImage& image, double sigma)
{
    if (image.isNull())
        return {};
    // Working at a quarter size cuts the pixel count about sixteenfold. Each side keeps at least
    // one pixel.
    constexpr int factor = 4;
    QImage small = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                       .scaled(std::max(1, image.width() / factor), std::max(1, image.height() / factor),
                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double s = sigma / factor;
    // Box width for three passes is sqrt(12·s²/3 + 1). At the default sigma of 14, s = 3.5 gives a
    // width of sqrt(50) ≈ 7.07, so radius = round(3.04) = 3. The radius never drops below 1.
    const int radius = std::max(1, int(std::lround((std::sqrt(12.0 * s * s / 3.0 + 1.0) - 1.0) / 2.0)));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(small, radius, true);
        boxPass(small, radius, false);
    }
    return small.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void BackdropBlurItem::paint(QPainter* painter)
{
    if (m_blurred.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(0, 0, width(), height()), m_blurred);
}

} // namespace quorvel

#include "moc_backdrop_blur_item.cpp"
