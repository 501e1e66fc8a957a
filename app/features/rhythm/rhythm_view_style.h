#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

namespace quorvel {

// The looks of the Rhythm tab's components that follow from their inputs:
// the mode card's colours and glow, the wave's shape, the banner's threshold.
// Exposed to QML as the singleton RhythmViewStyle of "Quorvel.Rhythm".
class RhythmViewStyle : public QObject {
    Q_OBJECT
public:
    struct Glow {
        bool visible = false;
        double opacity = 0;
        double blur = 0;
    };
    struct Wave {
        double amplitude = 0;
        double cycles = 0;
    };

    using QObject::QObject;

    // The given colours; none: #38BDF8 and #0A65CC; one: it twice.
    static QList<QColor> effectiveColors(const QList<QColor>& colors);
    // Three key colours of the effective list.
    static QList<QColor> keyColors(const QList<QColor>& colors);
    // Lightness × b, chroma × clamp(2b, 0, 1) in Oklch.
    static QColor applyBrightness(const QColor& color, double b);
    // The card's nine gradient stops when on (eased between the dimmed keys).
    static QList<QColor> cardGradient(const QList<QColor>& colors, bool on, double realBrightness);
    static Glow cardGlow(bool on, double realBrightness);
    // round(brightness × 100) and "%".
    static QString brightnessLabel(double brightness);
    static Wave waveFor(int level);
    static bool showsBleLimitBanner(int lightCount) { return lightCount > 3; }
    // The status line's figures: fps without decimals, the peak in percent.
    static QString fpsText(double fps);
    static int audioPercent(double peak);
    // The visualizer's focal height for the page's top inset and height.
    static double focalY(double topInset, double pageHeight);
    // `name` whole when it wraps into `lines` lines of `width`; else cut in
    // the middle with an ellipsis, keeping as much of both ends as fits.
    static QString fittedName(const QString& name, const QFont& font, double width, int lines);

    Q_INVOKABLE QVariantList gradient(const QVariantList& colors, bool on, double realBrightness) const;
    Q_INVOKABLE QVariantMap glow(bool on, double realBrightness) const;
    Q_INVOKABLE QString brightnessText(double brightness) const { return brightnessLabel(brightness); }
    Q_INVOKABLE bool bannerShown(int lightCount) const { return showsBleLimitBanner(lightCount); }
    Q_INVOKABLE QString fpsLabel(double fps) const { return fpsText(fps); }
    Q_INVOKABLE int audioLabel(double peak) const { return audioPercent(peak); }
    Q_INVOKABLE QString cardName(const QString& name, const QFont& font, double width, int lines) const
    {
        return fittedName(name, font, width, lines);
    }
    Q_INVOKABLE double focalPointY(double topInset, double pageHeight) const { return focalY(topInset, pageHeight); }
};

}  // namespace quorvel
