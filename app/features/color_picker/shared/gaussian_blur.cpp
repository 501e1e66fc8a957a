/*
 * Blurs an image's alpha channel with a separable Gaussian. kernel builds normalised weights,
 * gaussianBlurAlpha copies the alpha into floats and runs blurPass along rows and then columns,
 * and gaussianBlurAlphaReduced wraps that blur in a downscale and an upscale. Colour is dropped:
 * the result is an Alpha8 mask of the input's size.
 */
#include "features/color_picker/shared/gaussian_blur.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorvel {
namespace {

std::vector<float> kernel(double sigma)
{
    // The kernel reaches out to 3σ and is at least one pixel wide on each side: σ = 2 gives radius
    // 6 and 13 weights, and σ = 0.1 still gives 3 weights.
    const int radius = std::max(1, int(std::ceil(3.0 * sigma)));
    std::vector<float> weights(std::size_t(2 * radius + 1));
    double sum = 0.0;
    for (int i = -radius; i <= radius; ++i) {
        const double w = std::exp(-(i * i) / (2.0 * sigma * sigma));
        weights[std::size_t(i + radius)] = float(w);
        sum += w;
    }
    // Each weight is divided by the sum so the weights total 1 and a uniform area keeps its alpha.
    for (float& w : weights)
        w = float(w / sum);
    return weights;
}

// One pass along rows (horizontal) or columns, edges treated as transparent.
void blurPass(const std::vector<float>& in, std::vector<float>& out, int width, int height,
              const std::vector<float>& weights, bool horizontal)
{
    const int radius = int(weights.size() / 2);
    const int length = horizontal ? width : height;
    const int lines = horizontal ? height : width;
    for (int line = 0; line < lines; ++line) {
        const std::size_t base = horizontal ? std::size_t(line) * std::size_t(width) : std::size_t(line);
        const std::size_t stride = horizontal ? 1 : std::size_t(width);
        for (int i = 0; i < length; ++i) {
            // Taps past either end are skipped without renormalising, so alpha fades near the
            // edges as if the outside were transparent.
            const int from = std::max(0, i - radius);
            const int to = std::min(length - 1, i + radius);
            float acc = 0.0f;
            // The weight index j − i + radius runs 0..2·radius. Rows start at line·width and step
            // by 1; columns start at the column index and step by width.
            for (int j = from; j <= to; ++j)
                acc += in[base + std::size_t(j) * stride] * weights[std::size_t(j - i + radius)];
            out[base + std::size_t(i) * stride] = acc;
        }
    }
}

} // namespace

QImage gaussianBlurAlpha(const QImage& image, double sigma)
{
    const QImage alpha = image.convertToFormat(QImage::Format_Alpha8);
    // The negated test also catches a NaN sigma. A null image or a non-positive sigma returns the
    // alpha unblurred.
    if (alpha.isNull() || !(sigma > 0.0))
        return alpha;
    const int width = alpha.width();
    const int height = alpha.height();
    std::vector<float> a(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const uchar* row = alpha.constScanLine(y);
        for (int x = 0; x < width; ++x)
            a[std::size_t(y) * std::size_t(width) + std::size_t(x)] = row[x];
    }
    std::vector<float> b(a.size());
    const std::vector<float> weights = kernel(sigma);
    // The horizontal pass goes from a to b and the vertical pass from b back to a, so the finished
    // blur ends up in a.
    blurPass(a, b, width, height, weights, true);
    blurPass(b, a, width, height, weights, false);

    QImage result(width, height, QImage::Format_Alpha8);
    for (int y = 0; y < height; ++y) {
        uchar* row = result.scanLine(y);
        // Each value is rounded to the nearest level and clamped to 0..255 before it is stored.
        for (int x = 0; x < width; ++x)
            row[x] = uchar(std::clamp(std::lround(a[std::size_t(y) * std::size_t(width) + std::size_t(x)]), 0L, 255L));
    }
    return result;
}

QImage gaussianBlurAlphaReduced(const QImage& image, double sigma, int factor)
{
    if (factor <= 1)
        return gaussianBlurAlpha(image, sigma);
    // The reduced size is rounded up so no source pixel is lost: 101 × 50 at factor 4 gives 26 ×
    // 13.
    const QSize small((image.width() + factor - 1) / factor, (image.height() + factor - 1) / factor);
    const QImage reduced = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                               .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Sigma shrinks with the image so the blur covers the same share of it.
    const QImage blurred = gaussianBlurAlpha(reduced, sigma / factor);
    return blurred.convertToFormat(QImage::Format_ARGB32_Premultiplied)
        .scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_Alpha8);
}

} // namespace quorvel
