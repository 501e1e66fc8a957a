#pragma once

#include <QColor>
#include <QImage>
#include <QQuickImageProvider>
#include <QString>

namespace quorvel {

// The round preview of an effect preset: "image://effectpreview/<kind>/<tint>"
// with kind "candle" or "fireplace" and the tint as AARRGGBB hex digits. The picture
// covers a circle over black at 28 % with a copy of it in the tint's colour
// (its hue and saturation, the picture's lightness) at 82 % on top. A picture
// that cannot be read gives a null image: the view shows its fallback.
class EffectPreviewImageProvider : public QQuickImageProvider {
public:
    static constexpr const char* kName = "effectpreview";

    EffectPreviewImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // The asset of a picture kind; empty for kinds without one.
    static QString assetFor(const QString& kind);
    static QImage render(const QString& asset, const QColor& tint, int side);
};

} // namespace quorvel
