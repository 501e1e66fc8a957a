#include "shared/widgets/backdrop_blur.h"

#include <QPainter>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorvel {
namespace {

constexpr int kReduce = 4;

// One box pass of radius r along rows (horizontal) or columns, premultiplied.
void boxPass(QImage& image, int r, bool horizontal)
{
    const int w = image.width(), h = image.height();
    const int lines = horizontal ? h : w, length = horizontal ? w : h;
    std::vector<int> sum(4);
    std::vector<QRgb> line(static_cast<std::size_t>(length), 0u);
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> QRgb& {
            return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(l))[i]
                              : reinterpret_cast<QRgb*>(image.scanLine(i))[l];
        };
        for (int i = 0; i < length; ++i)
            line[std::size_t(i)] = at(i);
        std::fill(sum.begin(), sum.end(), 0);
        const auto pixel = [&](int i) { return line[std::size_t(std::clamp(i, 0, length - 1))]; };
        for (int i = -r; i <= r; ++i) {
            const QRgb p = pixel(i);
            sum[0] += qAlpha(p), sum[1] += qRed(p), sum[2] += qGreen(p), sum[3] += qBlue(p);
        }
        const int n = 2 * r + 1;
        for (int i = 0; i < length; ++i) {
            at(i) = qRgba(sum[1] / n, sum[2] / n, sum[3] / n, sum[0] / n);
            const QRgb out = pixel(i - r), in = pixel(i + r + 1);
            sum[0] += qAlpha(in) - qAlpha(out), sum[1] += qRed(in) - qRed(out);
            sum[2] += qGreen(in) - qGreen(out), sum[3] += qBlue(in) - qBlue(out);
        }
    }
}

} // namespace

BackdropBlur::BackdropBlur(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void BackdropBlur::setSigma(double sigma)
{
    if (sigma == m_sigma)
        return;
    m_sigma = sigma;
    Q_EMIT sigmaChanged();
}

void BackdropBlur::setHide(QQuickItem* item)
{
    if (item == m_hide)
        return;
    m_hide = item;
    Q_EMIT hideChanged();
}

QImage BackdropBlur::blurred(const QImage& image, double sigma)
{
    if (image.isNull())
        return {};
    const QSize small(std::max(1, image.width() / kReduce), std::max(1, image.height() / kReduce));
    QImage work = image.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Three boxes of width w have the variance of a Gaussian when
    // w² = 12σ²/3 + 1.
    const double s = sigma / kReduce;
    const int r = std::max(0, int(std::lround((std::sqrt(4.0 * s * s + 1.0) - 1.0) / 2.0)));
    for (int pass = 0; pass < 3 && r > 0; ++pass) {
        boxPass(work, r, true);
        boxPass(work, r, false);
    }
    return work;
}

void BackdropBlur::capture()
{
    QQuickWindow* w = window();
    if (!w)
        return;
    // Left out of the grab by their opacity, not their visibility: the grab
    // lays the window out, and items sized by whether they show would fold
    // to nothing there and stay folded until the next frame.
    const qreal hiddenOpacity = m_hide ? m_hide->opacity() : 0;
    const qreal ownOpacity = opacity();
    if (m_hide)
        m_hide->setOpacity(0);
    setOpacity(0);
    const QImage grab = w->grabWindow();
    setOpacity(ownOpacity);
    if (m_hide)
        m_hide->setOpacity(hiddenOpacity);
    // Only the part of the window under this item.
    const QRectF area = mapRectToScene(boundingRect());
    const qreal dpr = grab.devicePixelRatio();
    const QRect pixels(qRound(area.x() * dpr), qRound(area.y() * dpr), qRound(area.width() * dpr),
                       qRound(area.height() * dpr));
    m_image = blurred(grab.copy(pixels), m_sigma * dpr);
    update();
}

void BackdropBlur::paint(QPainter* painter)
{
    if (m_image.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(boundingRect(), m_image);
}

} // namespace quorvel

#include "moc_backdrop_blur.cpp"
