#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QVariant>

namespace quorvel {

// A blurred copy of a grabbed picture (what a backdrop blur shows), computed
// on the CPU so that the software renderer, which runs no shader effects,
// shows it too. `source` takes the image of an item grab.
class BackdropBlurItem : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QVariant source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(double sigma READ sigma WRITE setSigma NOTIFY sourceChanged)

public:
    explicit BackdropBlurItem(QQuickItem* parent = nullptr);

    QVariant source() const { return m_source; }
    void setSource(const QVariant& source);
    double sigma() const { return m_sigma; }
    void setSigma(double sigma);
    const QImage& blurred() const { return m_blurred; }

    void paint(QPainter* painter) override;

    // Three box passes at a quarter of the size: close to a Gaussian of sigma.
    static QImage blur(const QImage& image, double sigma);

Q_SIGNALS:
    void sourceChanged();

private:
    void rebuild();

    QVariant m_source;
    double m_sigma = 14.0;
    QImage m_blurred;
};

} // namespace quorvel
