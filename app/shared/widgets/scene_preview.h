#pragma once

#include "core/color/xyy_color.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace quorvel {

class ScenePodModel;

// What the scene cards, the gallery and the palette dialog compute before
// they draw.
namespace ScenePreview {

constexpr double kCardWidth = 140.0;
constexpr double kCardHeight = 86.0;
const QColor kFallbackGrey{0x9E, 0x9E, 0x9E};

// Largest 0.6·x + 0.4·y first; equal keys keep their palette order.
QList<XYYColor> sortXyyColorsForPreview(const QList<XYYColor>& colors);
// An XYYColor through its display colour; from QML a display colour as it
// is, a {x, y} chromaticity as its display colour, anything else grey.
QColor previewColorFrom(const QVariant& value);
QColor previewColorFrom(const XYYColor& value);
// The card's width in device pixels: pictures are decoded at this width.
int resolveCacheImageWidth(double devicePixelRatio, double width = kCardWidth);
// Attempt 0 is the address itself; later ones carry "retry=<n>".
QString buildRetryUrl(const QString& address, int attempt);
// Only https pictures are fetched.
bool isFetchableAddress(const QString& address);
// The gallery's starting page for a list of `count` scenes.
int clampGalleryIndex(int initialIndex, int count);
// A gallery card's scale: 1 at its page, down to 0.9 one page away.
double galleryCardScale(double page, int cardIndex);
double galleryCardOpacity(double scale);
// Author, source address and licence all present and not empty.
bool hasCredits(const ScenePodModel& scene);
// A catalogue scene as the views read it: "name" (translated), "localSource"
// (bundled picture URL or ""), "remoteUrl", "colors" (display order),
// "author", "sourceUrl", "license", "hasCredits", "presetBadge".
QVariantMap cardData(const ScenePodModel& scene);

// The palette dialog's dots: the colours in their order, and the white dot
// of the colour temperature only for exactly five colours.
struct PreviewDots {
    QList<QColor> dots;
    std::optional<QColor> white;
};
PreviewDots resolvePreviewDots(const QVariantList& colors, int colorTemperature);

} // namespace ScenePreview

// The same for QML ("ScenePreviewTools" singleton).
class ScenePreviewTools : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE int cacheImageWidth(double devicePixelRatio) const
    {
        return ScenePreview::resolveCacheImageWidth(devicePixelRatio);
    }
    Q_INVOKABLE int clampGalleryIndex(int initialIndex, int count) const
    {
        return ScenePreview::clampGalleryIndex(initialIndex, count);
    }
    Q_INVOKABLE double cardScale(double page, int cardIndex) const
    {
        return ScenePreview::galleryCardScale(page, cardIndex);
    }
    Q_INVOKABLE double cardOpacity(double scale) const { return ScenePreview::galleryCardOpacity(scale); }
    // {dots: [colour...], white: colour or undefined}
    Q_INVOKABLE QVariantMap previewDots(const QVariantList& colors, int colorTemperature) const;
    Q_INVOKABLE QColor previewColor(const QVariant& value) const { return ScenePreview::previewColorFrom(value); }
};

// The retrying network picture's addresses: an https address is tried, and
// after a failure tried again at most twice, (retries + 1) × 300 ms later on
// the clock seam, each time with "retry=<n>". Other addresses are never
// fetched: `source` stays empty and the placeholder shows.
class SceneImageRetry : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY addressChanged)
    Q_PROPERTY(QUrl source READ source NOTIFY sourceChanged)
    Q_PROPERTY(int retries READ retries NOTIFY sourceChanged)
public:
    static constexpr int kMaxRetries = 2;
    static constexpr int kRetryStepMs = 300;

    explicit SceneImageRetry(QObject* parent = nullptr);

    const QString& address() const { return m_address; }
    void setAddress(const QString& address);
    const QUrl& source() const { return m_source; }
    int retries() const { return m_retries; }
    bool retryScheduled() const { return m_scheduled; }

    // The picture at `source` failed to load.
    Q_INVOKABLE void loadFailed();

Q_SIGNALS:
    void addressChanged();
    void sourceChanged();

private:
    void updateSource();

    QString m_address;
    QUrl m_source;
    int m_retries = 0;
    bool m_scheduled = false;
    // A retry scheduled for an earlier address does nothing.
    int m_generation = 0;
};

} // namespace quorvel
