#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

namespace quorvel {

// The colours of the atmosphere background's layers, made from the colours
// the lights show at a given intensity: no colours give a default
// blue-violet-pink set (its alphas scaled by intensity / 0.22), one colour
// four steps of itself, several a smooth five-colour gradient through them.
class AtmospherePalette : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList colors READ colorsValue WRITE setColorsValue NOTIFY colorsChanged)
    Q_PROPERTY(double intensity READ intensity WRITE setIntensity NOTIFY intensityChanged)
    Q_PROPERTY(QVariantList linearColors READ linearColors NOTIFY paletteChanged)
    Q_PROPERTY(QVariantList firstRadialColors READ firstRadialColors NOTIFY paletteChanged)
    Q_PROPERTY(QVariantList secondRadialColors READ secondRadialColors NOTIFY paletteChanged)
    Q_PROPERTY(QString key READ key NOTIFY paletteChanged)

public:
    static constexpr QRgb kBaseColor = 0xFF20232A;
    static constexpr double kDefaultIntensity = 0.22;

    explicit AtmospherePalette(QObject* parent = nullptr);

    static QList<QColor> processedColors(const QList<QColor>& colors, double intensity);
    // The processed colours' ARGB values in hexadecimal joined by "-".
    static QString layerKey(const QList<QColor>& processed);

    const QList<QColor>& processed() const { return m_processed; }
    double intensity() const { return m_intensity; }
    void setIntensity(double intensity);
    void setColors(const QList<QColor>& colors);
    QString key() const { return layerKey(m_processed); }
    QVariantList linearColors() const;
    QVariantList firstRadialColors() const;
    QVariantList secondRadialColors() const;

Q_SIGNALS:
    void colorsChanged();
    void intensityChanged();
    void paletteChanged();

private:
    QVariantList colorsValue() const;
    void setColorsValue(const QVariantList& colors);
    void rebuild();
    QColor at(int index) const;
    double scaled(double factor) const;

    QList<QColor> m_colors;
    double m_intensity = kDefaultIntensity;
    QList<QColor> m_processed;
};

// The application's visual tokens.
class AppVisualTokens : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The settings of the home page's atmosphere layer over these colours
    // (property name to value, as AtmosphereBackground takes them); the
    // layer ignores pointer input.
    Q_INVOKABLE static QVariantMap buildAtmosphere(const QVariantList& colors);
};

} // namespace quorvel
