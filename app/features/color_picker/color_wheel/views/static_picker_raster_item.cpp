/*
 * Gives each item one path to a cached image: paint draws the cached picture when there is one and
 * otherwise paints the vectors directly. Meanwhile scheduleCapture hooks the window's
 * afterAnimating signal once, so captureAtFrameEnd can rasterise the picture into the shared
 * cache. Size changes, window changes and subclass calls to refreshPicture all restart that path
 * with a fresh attempt count.
 */
#include "features/color_picker/color_wheel/views/static_picker_raster_item.h"

#include "features/color_picker/color_wheel/views/static_picker_raster_cache.h"

#include <QPainter>
#include <QQuickWindow>

#include <cmath>

namespace quorvel {
namespace {
// Counts every paintVector call, captures and direct paints alike, across all items.
int s_vectorPaints = 0;
} // namespace

StaticPickerRasterItem::StaticPickerRasterItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // A resize may give a picture the size it lacked, so either dimension restarts the capture.
    connect(this, &QQuickItem::widthChanged, this, &StaticPickerRasterItem::refreshPicture);
    connect(this, &QQuickItem::heightChanged, this, &StaticPickerRasterItem::refreshPicture);
}

StaticPickerRasterItem::~StaticPickerRasterItem()
{
    disconnect(m_frameEnd);
}

int StaticPickerRasterItem::vectorPaintCount()
{
    return s_vectorPaints;
}

void StaticPickerRasterItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        // A hook into the old window is dropped before the new window is adopted.
        disconnect(m_frameEnd);
        m_window = value.window;
        refreshPicture();
    }
}

void StaticPickerRasterItem::refreshPicture()
{
    // A new key or size gets the full number of attempts again.
    m_captureAttempts = 0;
    scheduleCapture();
    update();
}

void StaticPickerRasterItem::scheduleCapture()
{
    // An item created with a parent already in a window gets no scene change.
    if (!m_window)
        m_window = window();
    // At most one frame-end hook at a time; a cached key needs none.
    if (m_frameEnd || !m_window || StaticPickerRasterCache::instance().hasCached(cacheKey()))
        return;
    m_frameEnd = connect(m_window, &QQuickWindow::afterAnimating, this,
                         &StaticPickerRasterItem::captureAtFrameEnd, Qt::DirectConnection);
}

void StaticPickerRasterItem::captureAtFrameEnd()
{
    // The hook is one-shot; clearing it lets scheduleCapture add another.
    disconnect(m_frameEnd);
    m_frameEnd = {};
    StaticPickerRasterCache& cache = StaticPickerRasterCache::instance();
    const QString key = cacheKey();
    if (cache.hasCached(key))
        return;
    const QSizeF size(width(), height());
    if (!(size.width() > 0.0) || !(size.height() > 0.0)) {
        // Example: attempts 1 through 7 each add a new hook; the 8th frame without a size stops
        // retrying until refreshPicture resets the count.
        if (++m_captureAttempts < StaticPickerRasterCache::kMaxCaptureAttempts)
            scheduleCapture();
        return;
    }
    // When another item is already capturing this key, this one only asks to be repainted when
    // that capture ends; the QPointer skips the repaint if the item is gone.
    if (!cache.beginCapture(key, [self = QPointer(this)] {
            if (self)
                self->update();
        }))
        return;

    const double ratio
        = StaticPickerRasterCache::captureRatio(size, m_window ? m_window->effectiveDevicePixelRatio() : 1.0);
    QImage image((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        // Failing through finishCapture still clears the in-flight key and releases the waiters.
        cache.finishCapture(key, std::nullopt, QStringLiteral("no image of %1 × %2").arg(size.width()).arg(size.height()));
        return;
    }
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(ratio, ratio);
    ++s_vectorPaints;
    paintVector(painter, size);
    painter.end();
    // The ratio is recorded so the image reports its logical size.
    image.setDevicePixelRatio(ratio);
    cache.finishCapture(key, StaticPickerRasterCache::Entry{image, size});
    update();
}

void StaticPickerRasterItem::paint(QPainter* painter)
{
    const QSizeF size(width(), height());
    if (const auto entry = StaticPickerRasterCache::instance().show(cacheKey())) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // show also marks the picture as most recently shown.
        painter->drawImage(QRectF(QPointF(0, 0), size), entry->image);
        return;
    }
    // Not captured yet (the first frame): the vectors themselves.
    ++s_vectorPaints;
    paintVector(*painter, size);
}

} // namespace quorvel

#include "moc_static_picker_raster_item.cpp"
