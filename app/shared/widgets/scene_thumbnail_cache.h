#pragma once

#include "core/registries/home_scene_hooks.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QQuickImageProvider>
#include <QSize>

#include <optional>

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

    // Decoded straight to `size` (device pixels); null when the bytes do
    // not decode.
    static QImage decode(const QByteArray& bytes, QSize size, QString* error = nullptr);
    // The picture cropped to cover `size` inside a circle; transparent around it.
    static QImage circle(const QImage& picture, QSize size);

Q_SIGNALS:
    void cleared(int sceneId);

private:
    SceneThumbnailCache() = default;
    void ensureRegistered();

    QHash<int, QByteArray> m_bytes;
    QHash<int, int> m_generations;
    int m_storageReads = 0;
};

// "image://scenethumb/<scene id>" (a scene's stored thumbnail) and
// "image://scenethumb/preset/<n>" (a built-in preset's picture), decoded at
// the size the view asks for and cut to a circle, so that views need no
// mask (the software renderer has none).
class SceneThumbnailImageProvider : public QQuickImageProvider {
public:
    static constexpr const char* kName = "scenethumb";
    SceneThumbnailImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

} // namespace quorvel
