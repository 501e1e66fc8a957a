#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace quorvel {

// What the scene creation page shows in its header circle: a photo, a
// stored scene's thumbnail, or a gradient of the colours. The view draws
// what the strategy describes; every failure there falls back to the
// gradient.
class ThumbnailStrategy {
public:
    enum class Kind { imageFile, scene, gradient };
    virtual ~ThumbnailStrategy() = default;
    virtual Kind kind() const = 0;
    // The gradient shown by the strategy itself or as its fallback.
    const QList<QColor>& colors() const { return m_colors; }
    // Never fewer than two: one colour twice, or blue and purple for none.
    static QList<QColor> gradientColors(const QList<QColor>& colors);

protected:
    explicit ThumbnailStrategy(QList<QColor> colors) : m_colors(std::move(colors)) {}

private:
    QList<QColor> m_colors;
};

class ImageFileThumbnailStrategy final : public ThumbnailStrategy {
public:
    explicit ImageFileThumbnailStrategy(QString imageFile) : ThumbnailStrategy({}), m_imageFile(std::move(imageFile)) {}
    Kind kind() const override { return Kind::imageFile; }
    const QString& imageFile() const { return m_imageFile; }

private:
    QString m_imageFile;
};

class SceneThumbnailStrategy final : public ThumbnailStrategy {
public:
    SceneThumbnailStrategy(int sceneId, QList<QColor> colors) : ThumbnailStrategy(std::move(colors)), m_sceneId(sceneId) {}
    Kind kind() const override { return Kind::scene; }
    int sceneId() const { return m_sceneId; }

private:
    int m_sceneId;
};

class GradientThumbnailStrategy final : public ThumbnailStrategy {
public:
    explicit GradientThumbnailStrategy(QList<QColor> colors) : ThumbnailStrategy(std::move(colors)) {}
    Kind kind() const override { return Kind::gradient; }
};

namespace ThumbnailStrategyFactory {
// An existing photo file first, then a scene being edited, else the colours.
std::unique_ptr<ThumbnailStrategy> getStrategy(const QList<QColor>& colors, const std::optional<QString>& imageFile,
                                               std::optional<int> sceneId);
} // namespace ThumbnailStrategyFactory

} // namespace quorvel
