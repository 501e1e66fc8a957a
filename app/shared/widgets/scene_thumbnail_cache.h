#pragma once

#include "core/registries/home_scene_hooks.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QQuickImageProvider>
#include <QList>
#include <QSize>

#include <QCoroTask>

#include <optional>
#include <utility>

namespace quorvel {

// The stored thumbnails the scene pictures show, read from storage at most
// once per scene for the life of the process (until the scene is removed).
// The bytes are the image cache's own (implicitly shared), never copied.
class SceneThumbnailCache : public QObject, public SceneThumbnailDisplayCache {
    Q_OBJECT
public:
    static SceneThumbnailCache& instance();

    // The scene's bytes: from memory, else from storage (then kept). None
    // when the scene has no stored thumbnail.
    std::optional<QByteArray> bytesFor(int sceneId);
    bool contains(int sceneId) const { return m_bytes.contains(sceneId); }
    void clearThumbnailCache(int sceneId) override;
    // Grows each time the scene's entry is cleared.
    int generation(int sceneId) const { return m_generations.value(sceneId); }
    // How often storage was asked (tests, benchmarks).
    int storageReads() const { return m_storageReads; }

    // The scene's picture as views show it: decoded to cover `size` (device
    // pixels) and cut to a circle. Decoded once per scene and size, then
    // kept with the bytes (about 6 kB at 40 × 40). Null when the scene has
    // no picture or its bytes do not decode (`error` says why).
    QImage circleFor(int sceneId, QSize size, QString* error = nullptr);
    // Decodes these scenes' pictures at `size` on a worker thread, a few
    // at a time, so that views built later find them ready. Storage is
    // read here, a slice at a time between the worker's turns.
    void prefetch(const QList<int>& sceneIds, QSize size);
    bool isPrefetching() const { return m_prefetching; }
    // How often a view waited for a picture to be decoded (tests, benchmarks).
    int waitedDecodes() const { return m_waitedDecodes; }

    // Decoded straight to `size` (device pixels); null when the bytes do
    // not decode.
    static QImage decode(const QByteArray& bytes, QSize size, QString* error = nullptr);
    // The picture cropped to cover `size` inside a circle; transparent around it.
    static QImage circle(const QImage& picture, QSize size);
    // The soft shadow around a circle `side` points across, on a square
    // 6 points wider, drawn at `size` pixels.
    static QImage shadow(int side, QSize size);

Q_SIGNALS:
    void cleared(int sceneId);

private:
    SceneThumbnailCache() = default;
    void ensureRegistered();

    QCoro::Task<> prefetchSlices(QList<int> sceneIds, QSize size);

    QHash<int, QByteArray> m_bytes;
    QHash<int, QImage> m_circles;
    QHash<int, int> m_generations;
    QList<std::pair<QList<int>, QSize>> m_prefetchQueue;
    bool m_prefetching = false;
    int m_storageReads = 0;
    int m_waitedDecodes = 0;
};

// "image://scenethumb/<scene id>" (a scene's stored thumbnail) and
// "image://scenethumb/preset/<n>" (a built-in preset's picture), decoded at
// the size the view asks for and cut to a circle, so that views need no
// mask (the software renderer has none); "image://scenethumb/shadow/<side>"
// the shadow around such a circle, one picture for every thumbnail.
class SceneThumbnailImageProvider : public QQuickImageProvider {
public:
    static constexpr const char* kName = "scenethumb";
    SceneThumbnailImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

} // namespace quorvel
