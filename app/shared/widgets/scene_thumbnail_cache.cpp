/*
 * Keeps each scene's stored thumbnail bytes, and one circular picture per scene, in memory for the
 * process, for the QML image provider and the thumbnail model. circleFor reuses a kept circle of
 * the same size, or gets bytes through bytesFor, decodes them straight to size and cuts the
 * circle. prefetch queues requests for a single coroutine: it takes 16 scenes at a time, finds
 * their bytes or file paths here, reads and decodes on a worker, and keeps the results here.
 * clearThumbnailCache drops a scene's entries and bumps its generation, so prefetch results begun
 * earlier are discarded.
 */
#include "shared/widgets/scene_thumbnail_cache.h"

#include "core/registries/image_cache_manager.h"
#include "core/registries/scene_manager.h"
#include "core/utils/service_registry.h"
#include "log/app_log.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>
#include <memory>

namespace quorvel {

SceneThumbnailCache& SceneThumbnailCache::instance()
{
    // Created once and never deleted. Each call puts it back in the service registry if the
    // registry no longer holds this object.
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
    // Counted on every miss. Empty or absent thumbnails are returned but not kept, so each later
    // call for such a scene asks storage again.
    ++m_storageReads;
    std::optional<QByteArray> bytes = SceneManager::instance().getSceneThumbnail(sceneId);
    if (bytes && !bytes->isEmpty())
        m_bytes.insert(sceneId, *bytes);
    return bytes;
}

void SceneThumbnailCache::clearThumbnailCache(int sceneId)
{
    m_circles.remove(sceneId);
    const bool held = m_bytes.remove(sceneId) > 0;
    // The generation grows even when nothing was held, starting from 0 for a scene never cleared.
    // cleared is emitted only when bytes were dropped.
    ++m_generations[sceneId];
    if (held)
        Q_EMIT cleared(sceneId);
}

QImage SceneThumbnailCache::circleFor(int sceneId, QSize size, QString* error)
{
    const auto kept = m_circles.constFind(sceneId);
    // One circle is kept per scene, so asking at another size decodes again and replaces it; a
    // null result is not kept.
    if (kept != m_circles.constEnd() && kept->size() == size)
        return *kept;
    const std::optional<QByteArray> bytes = bytesFor(sceneId);
    if (!bytes)
        return {};
    // A scene without bytes returns before this point and sets no error.
    ++m_waitedDecodes;
    QImage image = circle(decode(*bytes, size, error), size);
    if (!image.isNull())
        m_circles.insert(sceneId, image);
    return image;
}

void SceneThumbnailCache::prefetch(const QList<int>& sceneIds, QSize size)
{
    // Empty lists and empty or invalid sizes are ignored. A call made while the queue is draining
    // only appends, and the running coroutine takes it up.
    if (sceneIds.isEmpty() || !size.isValid() || size.isEmpty())
        return;
    m_prefetchQueue.append({sceneIds, size});
    if (m_prefetching)
        return;
    m_prefetching = true;
    // self is passed as a parameter rather than captured: the coroutine frame keeps copies of its
    // parameters but not of the lambda object, which is gone once this statement ends.
    [](SceneThumbnailCache* self) -> QCoro::Task<> {
        // The cache lives for the process.
        while (!self->m_prefetchQueue.isEmpty()) {
            // Taken off the queue before the await, so requests appended meanwhile are handled by
            // later turns of the loop.
            auto [ids, size] = self->m_prefetchQueue.takeFirst();
            auto slices = self->prefetchSlices(std::move(ids), size);
            co_await slices;
        }
        self->m_prefetching = false;
    }(this);
}

QCoro::Task<> SceneThumbnailCache::prefetchSlices(QList<int> sceneIds, QSize size)
{
    constexpr qsizetype kSlice = 16;
    // Bytes already in memory, or the file to read for them on the worker.
    struct Job {
        int sceneId;
        int generation;
        QByteArray bytes;
        QString path;
    };
    struct Done {
        int sceneId;
        int generation;
        std::optional<ImageCacheManager::FileRead> read;
        QImage image;
    };
    // Slices of 16: 40 ids run as 0–15, 16–31 and 32–39, and each slice waits for its worker
    // before the next is gathered.
    for (qsizetype from = 0; from < sceneIds.size(); from += kSlice) {
        QList<Job> jobs;
        for (qsizetype i = from; i < std::min(from + kSlice, sceneIds.size()); ++i) {
            const int sceneId = sceneIds[i];
            const auto kept = m_circles.constFind(sceneId);
            if (kept != m_circles.constEnd() && kept->size() == size)
                continue;
            if (const auto held = m_bytes.constFind(sceneId); held != m_bytes.constEnd()) {
                // Each job records the scene's generation as it stands now, so a clear during
                // decoding is noticed afterwards.
                jobs.append({sceneId, generation(sceneId), *held, {}});
                continue;
            }
            ++m_storageReads;
            const QString key = SceneManager::thumbnailKey(sceneId);
            // Bytes the image cache already holds also count as a storage read. An empty entry
            // skips the scene without reading its file.
            if (std::optional<QByteArray> held = ImageCacheManager::heldImageByKey(key)) {
                if (!held->isEmpty()) {
                    m_bytes.insert(sceneId, *held);
                    jobs.append({sceneId, generation(sceneId), std::move(*held), {}});
                }
                continue;
            }
            // Keys the image cache rejects, and keys whose path cannot be resolved (logged), are
            // skipped.
            if (!ImageCacheManager::isValidKey(key))
                continue;
            QString path;
            try {
                path = ImageCacheManager::filePathForKey(key);
            } catch (const std::exception& error) {
                AppLog::print(QStringLiteral("[SceneThumbnailCache] ") + QString::fromUtf8(error.what()));
                continue;
            }
            jobs.append({sceneId, generation(sceneId), {}, path});
        }
        if (jobs.isEmpty())
            continue;
        // Files are read and pictures decoded on the worker; only what was
        // read is kept here, on this thread, as a load would keep it.
        QFuture<QList<Done>> decoding = QtConcurrent::run([jobs = std::move(jobs), size]() {
            QList<Done> done;
            for (const Job& job : jobs) {
                Done picture{job.sceneId, job.generation, std::nullopt, {}};
                QByteArray bytes = job.bytes;
                if (!job.path.isEmpty()) {
                    picture.read = ImageCacheManager::readImageFile(job.path);
                    bytes = picture.read->bytes;
                }
                if (!bytes.isEmpty())
                    picture.image = circle(decode(bytes, size), size);
                done.append(std::move(picture));
            }
            return done;
        });
        const QList<Done> done = co_await decoding;
        for (const Done& picture : done) {
            // A scene whose picture changed meanwhile is read and decoded
            // again when shown.
            if (generation(picture.sceneId) != picture.generation)
                continue;
            // File reads go to the image cache to keep. The bytes it returns are added only when
            // this scene has none yet.
            if (picture.read) {
                const std::optional<QByteArray> kept =
                    ImageCacheManager::keepReadImage(SceneManager::thumbnailKey(picture.sceneId), *picture.read);
                if (kept && !kept->isEmpty() && !m_bytes.contains(picture.sceneId))
                    m_bytes.insert(picture.sceneId, *kept);
            }
            // An entry stored here meanwhile, at whatever size, wins over the prefetched one.
            if (!picture.image.isNull() && !m_circles.contains(picture.sceneId))
                m_circles.insert(picture.sceneId, picture.image);
        }
    }
}

QImage SceneThumbnailCache::decode(const QByteArray& bytes, QSize size, QString* error)
{
    QBuffer buffer;
    buffer.setData(bytes);
    // Named up front: asking every image plug-in first costs more than
    // decoding a thumbnail.
    static const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);
    // Without the PNG signature the format is left empty, and the reader picks one from the data.
    QImageReader reader(&buffer, bytes.startsWith(pngSignature) ? QByteArrayLiteral("png") : QByteArray());
    if (size.isValid() && !size.isEmpty()) {
        // Example: a 400 × 300 picture for a 40 × 40 box decodes at 53 × 40. If the reader cannot
        // tell the source size, it decodes at exactly the target. An empty or invalid size decodes
        // at full size.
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
    // Example: a 53 × 40 cover in a 40 × 40 box is shifted by (−6.5, 0), centring it under the
    // ellipse. A non-square box yields an ellipse, not a circle.
    brush.setTransform(QTransform::fromTranslate((box.width() - cover.width()) / 2.0,
                                                 (box.height() - cover.height()) / 2.0));
    painter.setBrush(brush);
    painter.drawEllipse(QRectF(QPointF(0, 0), box));
    return out;
}

QImage SceneThumbnailCache::shadow(int side, QSize size)
{
    const double box = side + 6;
    const QSize pixels = size.isValid() && !size.isEmpty() ? size : QSize(int(box), int(box));
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Drawn in points and scaled to pixels. Side 40 gives a 46-point square, so a 92 × 92 request
    // scales by 2, and without a valid size the image is 46 × 46 pixels.
    painter.scale(pixels.width() / box, pixels.height() / box);
    // Black at half opacity spread over three rings, 1, 2 and 3 points
    // wider than the circle on each side, the widest the faintest.
    for (int ring = 1; ring <= 3; ++ring) {
        painter.setBrush(QColor::fromRgbF(0, 0, 0, float(0.5 / (3 * ring))));
        // For side 40, ring 1 has alpha 1/6 on a 42-point circle at (2, 2), ring 2 has 1/12 on 44
        // points at (1, 1), and ring 3 has 1/18 on 46 points at (0, 0). They overlap, so the inner
        // part is darkest.
        painter.drawEllipse(QRectF(3 - ring, 3 - ring, side + 2 * ring, side + 2 * ring));
    }
    return out;
}

QImage SceneThumbnailImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    // "<scene id>[?generation]", "preset/<n>" or "shadow/<side>".
    const QString path = id.section(QLatin1Char('?'), 0, 0);
    QImage image;
    if (path.startsWith(QLatin1String("shadow/"))) {
        // A side that is not a number reads as 0 and is raised to 1; larger sides stop at 1024.
        image = SceneThumbnailCache::shadow(std::clamp(path.mid(7).toInt(), 1, 1024), requestedSize);
    } else if (path.startsWith(QLatin1String("preset/"))) {
        bool ok = false;
        const int n = path.mid(7).toInt(&ok);
        // Only presets 1–9 have a bundled picture; an asset that cannot be opened gives a null
        // image.
        if (ok && n >= 1 && n <= 9) {
            QFile asset(QStringLiteral(":/assets/images/scene_pod/present_scene/prescene_%1.jpg").arg(n));
            if (asset.open(QIODevice::ReadOnly))
                image = SceneThumbnailCache::circle(SceneThumbnailCache::decode(asset.readAll(), requestedSize), requestedSize);
        }
    } else {
        bool ok = false;
        const int sceneId = path.toInt(&ok);
        QString error;
        if (ok)
            image = SceneThumbnailCache::instance().circleFor(sceneId, requestedSize, &error);
        // Scenes without stored bytes give a null picture with no error, so only decode failures
        // are logged.
        if (!error.isEmpty())
            AppLog::print(QStringLiteral("显示缩略图失败: ") + error);
    }
    if (size)
        *size = image.size();
    return image;
}

} // namespace quorvel

#include "moc_scene_thumbnail_cache.cpp"
