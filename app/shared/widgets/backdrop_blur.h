#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>

namespace quorvel {

// A blurred still of the window behind a dialog. The software renderer runs
// no shader effects, so the window is grabbed once (with the dialog hidden)
// and blurred on the CPU.
class BackdropBlur : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(double sigma READ sigma WRITE setSigma NOTIFY sigmaChanged)
    // Hidden while the window is grabbed: the dialog this lies under.
    Q_PROPERTY(QQuickItem* hide READ hide WRITE setHide NOTIFY hideChanged)

public:
    explicit BackdropBlur(QQuickItem* parent = nullptr);

    double sigma() const { return m_sigma; }
    void setSigma(double sigma);
    QQuickItem* hide() const { return m_hide; }
    void setHide(QQuickItem* item);

    // Grabs and blurs what the window shows now.
    Q_INVOKABLE void capture();
    const QImage& image() const { return m_image; }

    // A Gaussian of the given sigma approximated by three box passes at a
    // quarter of the size.
    static QImage blurred(const QImage& image, double sigma);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void sigmaChanged();
    void hideChanged();

private:
    double m_sigma = 14.0;
    QPointer<QQuickItem> m_hide;
    QImage m_image;
};

} // namespace quorvel
