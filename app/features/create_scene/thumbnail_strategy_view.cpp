/*
 * Turns the QML inputs into a strategy from ThumbnailStrategyFactory, decodes any picture at the
 * item's pixel size, and paints it or a gradient clipped to a circle. Every setter that changes an
 * input, and every size change, calls rebuild. rebuild replaces the picture, gradient, strategy
 * and shown values and emits shownChanged, while paint only reads what rebuild left. Decoding
 * happens synchronously inside rebuild, on the calling thread.
 */
#include "features/create_scene/thumbnail_strategy_view.h"

#include "core/registries/scene_manager.h"
#include "features/create_scene/thumbnail_strategy.h"
#include "log/app_log.h"

#include <QBuffer>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace quorvel {
namespace {

// Caps each side of the decode target, so even a huge item on a high-ratio screen decodes at most
// 4096 by 4096 pixels.
constexpr int kMaxPixels = 4096;

// Decoded straight to the size that covers `target`; the centre is kept.
QImage decodeToCover(QImageReader& reader, QSize target)
{
    const QSize source = reader.size();
    if (source.isValid() && !source.isEmpty()) {
        // The larger ratio makes the image cover both sides. For a 4000x3000 source and a 200x200
        // target the ratios are 0.05 and 0.0667, so the reader decodes 267x200 (ceil of 266.67).
        const double scale = std::max(double(target.width()) / source.width(), double(target.height()) / source.height());
        // Only shrinking is done by the reader; a source smaller than the target is read at full
        // size and enlarged by scaled() below.
        if (scale < 1.0)
            reader.setScaledSize(QSize(std::max(1, int(std::ceil(source.width() * scale))),
                                       std::max(1, int(std::ceil(source.height() * scale)))));
    }
    QImage image = reader.read();
    if (image.isNull())
        return image;
    const QImage scaled = image.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Crops the overflow equally from both sides: the 267x200 example is copied from x = 33.
    return scaled.copy((scaled.width() - target.width()) / 2, (scaled.height() - target.height()) / 2, target.width(),
                       target.height());
}

} // namespace

ThumbnailStrategyView::ThumbnailStrategyView(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // With no inputs yet the factory chooses the gradient, so even a fresh item has two gradient
    // colours to paint.
    rebuild();
}

QVariantList ThumbnailStrategyView::colorsValue() const
{
    QVariantList list;
    for (const QColor& color : m_colors)
        list.append(color);
    return list;
}

void ThumbnailStrategyView::setColorsValue(const QVariantList& colors)
{
    QList<QColor> list;
    for (const QVariant& value : colors)
        list.append(value.value<QColor>());
    setColors(list);
}

// Unlike the other setters there is no equality check, so every assignment emits inputsChanged and
// rebuilds.
void ThumbnailStrategyView::setColors(const QList<QColor>& colors)
{
    m_colors = colors;
    Q_EMIT inputsChanged();
    rebuild();
}

void ThumbnailStrategyView::setImageFile(const QString& file)
{
    if (file == m_imageFile)
        return;
    m_imageFile = file;
    Q_EMIT inputsChanged();
    rebuild();
}

void ThumbnailStrategyView::setSceneId(int id)
{
    if (id == m_sceneId)
        return;
    m_sceneId = id;
    Q_EMIT inputsChanged();
    rebuild();
}

void ThumbnailStrategyView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // Only a size change matters, because the picture is decoded at the item's size; a pure move
    // does not rebuild.
    if (newGeometry.size() != oldGeometry.size())
        rebuild();
}

QSize ThumbnailStrategyView::pixelSize() const
{
    // Before the item is in a window there is no device pixel ratio, so 1 is used.
    const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Example: 100 points at ratio 2 gives 200 pixels; a zero width still gives 1 pixel.
    const auto side = [ratio](double points) { return std::clamp(int(std::ceil(points * ratio)), 1, kMaxPixels); };
    return QSize(side(width()), side(height()));
}

void ThumbnailStrategyView::rebuild()
{
    // An empty path means no image and a negative id means no scene, matching the factory's
    // optional parameters.
    const std::unique_ptr<ThumbnailStrategy> chosen = ThumbnailStrategyFactory::getStrategy(
        m_colors, m_imageFile.isEmpty() ? std::nullopt : std::optional<QString>(m_imageFile),
        m_sceneId >= 0 ? std::optional<int>(m_sceneId) : std::nullopt);
    // Cleared first so that a failed or skipped decode leaves a null picture and paint falls back
    // to the gradient.
    m_picture = QImage();
    m_gradient = ThumbnailStrategy::gradientColors(chosen->colors());
    QString shown = QStringLiteral("gradient");
    const QSize target = pixelSize();

    switch (chosen->kind()) {
    case ThumbnailStrategy::Kind::imageFile: {
        m_strategy = QStringLiteral("imageFile");
        // The kind tag returned by the factory tells which concrete type it created, so the
        // static_cast matches the object.
        QImageReader reader(static_cast<const ImageFileThumbnailStrategy&>(*chosen).imageFile());
        m_picture = decodeToCover(reader, target);
        if (m_picture.isNull())
            AppLog::print(QStringLiteral("ImageFileThumbnailStrategy: 图片文件加载失败 - ") + reader.errorString());
        else
            shown = QStringLiteral("photo");
        break;
    }
    case ThumbnailStrategy::Kind::scene: {
        m_strategy = QStringLiteral("scene");
        const std::optional<QByteArray> bytes =
            SceneManager::instance().getSceneThumbnail(static_cast<const SceneThumbnailStrategy&>(*chosen).sceneId());
        // A missing or empty stored thumbnail leaves the gradient in place without logging
        // anything.
        if (bytes && !bytes->isEmpty()) {
            QBuffer buffer;
            buffer.setData(*bytes);
            // The reader reads from the buffer, which holds a copy of the bytes and lives until
            // the end of this block.
            QImageReader reader(&buffer);
            m_picture = decodeToCover(reader, target);
            if (m_picture.isNull())
                AppLog::print(QStringLiteral("SceneThumbnailStrategy: 缩略图显示失败 - ") + reader.errorString());
            else
                shown = QStringLiteral("thumbnail");
        }
        break;
    }
    case ThumbnailStrategy::Kind::gradient:
        m_strategy = QStringLiteral("gradient");
        break;
    }
    m_shown = shown;
    // Emitted on every rebuild, even when strategy and shown did not change.
    Q_EMIT shownChanged();
    update();
}

void ThumbnailStrategyView::paint(QPainter* painter)
{
    const QRectF box = boundingRect();
    if (box.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(box);
    painter->setClipPath(circle);
    if (!m_picture.isNull()) {
        // The picture was decoded at the box's pixel size, so drawing it into the box does not
        // distort it.
        painter->drawImage(box, m_picture);
        return;
    }
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    // gradientColors always yields at least two colours, so last is at least 1 and the division is
    // never by zero. With three colours the stops fall at 0, 0.5 and 1.
    const qsizetype last = m_gradient.size() - 1;
    for (qsizetype i = 0; i <= last; ++i)
        gradient.setColorAt(double(i) / double(last), m_gradient[i]);
    painter->fillRect(box, gradient);
}

} // namespace quorvel

#include "moc_thumbnail_strategy_view.cpp"
