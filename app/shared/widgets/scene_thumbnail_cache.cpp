#include "shared/widgets/scene_thumbnail_cache.h"

#include "core/registries/scene_manager.h"
#include "core/utils/app_log.h"
#include "core/utils/service_registry.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QImageReader>

#include <algorithm>
#include <memory>

namespace quorvel {

SceneThumbnailCache& SceneThumbnailCache::instance()
{
    static SceneThumbnailCache* cache = new SceneThumbnailCache;
    cache->ensureRegistered();
    return *cache;
}

void SceneThumbnailCache::ensureRegistered()
{
    ServiceRegistry& registry = ServiceRegistry::instance();
    if (registry.find<SceneThumbnailDisplayCache>().get() == this)
        return;
    // Never owned by the registry: the cache lives for the process.
    registry.put<SceneThumbnailDisplayCache>(
        std::shared_ptr<SceneThumbnailDisplayCache>(static_cast<SceneThumbnailDisplayCache*>(this),
                                                    [](SceneThumbnailDisplayCache*) {}),
        {}, true);
}

std::optional<QByteArray> SceneThumbnailCache::bytesFor(int sceneId)
{
    const auto it = m_bytes.constFind(sceneId);
    if (it != m_bytes.constEnd())
        return *it;
    ++m_storageReads;
    std::optional<QByteArray> bytes = SceneManager::instance().getSceneThumbnail(sceneId);
    if (bytes && !bytes->isEmpty())
        m_bytes.insert(sceneId, *bytes);
    return bytes;
}

void SceneThumbnailCache::clearThumbnailCache(int sceneId)
{
    const bool held = m_bytes.remove(sceneId) > 0;
    ++m_generations[sceneId];
    if (held)
        Q_EMIT cleared(sceneId);
}

QImage SceneThumbnailCache::decode(const QByteArray& bytes, QSize size, QString* error)
{
    QBuffer buffer;
    buffer.setData(bytes);
    // Named up front: asking every image plug-in first costs more than
    // decoding a thumbnail.
    static const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);
    QImageReader reader(&buffer, bytes.startsWith(pngSignature) ? QByteArrayLiteral("png") : QByteArray());
    if (size.isValid() && !size.isEmpty()) {
        const QSize target(std::clamp(size.width(), 1, 4096), std::clamp(size.height(), 1, 4096));
        const QSize source = reader.size();
        if (source.isValid() && !source.isEmpty()) {
            // Cover the box; the view clips the rest.
            reader.setScaledSize(source.scaled(target, Qt::KeepAspectRatioByExpanding));
        } else {
            reader.setScaledSize(target);
        }
    }
    QImage image = reader.read();
    if (image.isNull() && error)
        *error = reader.errorString();
    return image;
}

QImage SceneThumbnailCache::circle(const QImage& picture, QSize size)
{
    if (picture.isNull())
        return {};
    const QSize box = size.isValid() && !size.isEmpty() ? size : picture.size();
    const QImage cover = picture.size() == box ? picture
                                               : picture.scaled(box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QImage out(box, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Filling the circle with the picture is cheaper than clipping to it.
    QBrush brush(cover);
    brush.setTransform(QTransform::fromTranslate((box.width() - cover.width()) / 2.0,
                                                 (box.height() - cover.height()) / 2.0));
    painter.setBrush(brush);
    painter.drawEllipse(QRectF(QPointF(0, 0), box));
    return out;
}

QImage SceneThumbnailImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    // "<scene id>[?generation]" or "preset/<n>".
    const QString path = id.section(QLatin1Char('?'), 0, 0);
    QImage image;
    QString error;
    if (path.startsWith(QLatin1String("preset/"))) {
        bool ok = false;
        const int n = path.mid(7).toInt(&ok);
        if (ok && n >= 1 && n <= 9) {
            QFile asset(QStringLiteral(":/assets/images/scene_pod/present_scene/prescene_%1.jpg").arg(n));
            if (asset.open(QIODevice::ReadOnly))
                image = SceneThumbnailCache::decode(asset.readAll(), requestedSize, &error);
        }
    } else {
        bool ok = false;
        const int sceneId = path.toInt(&ok);
        if (ok) {
            if (const std::optional<QByteArray> bytes = SceneThumbnailCache::instance().bytesFor(sceneId)) {
                image = SceneThumbnailCache::decode(*bytes, requestedSize, &error);
                if (image.isNull())
                    AppLog::print(QStringLiteral("显示缩略图失败: ") + error);
            }
        }
    }
    image = SceneThumbnailCache::circle(image, requestedSize);
    if (size)
        *size = image.size();
    return image;
}

} // namespace quorvel

#include "moc_scene_thumbnail_cache.cpp"
