#pragma once

#include <QQuickPaintedItem>
#include <QString>
#include <QVector>

namespace quorvel {

// A QR code of `text`, black modules on white, scaled to the item. The text
// is a pairing secret: it is drawn and never logged or written anywhere.
class QrCodeItem : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int moduleCount READ moduleCount NOTIFY textChanged)
public:
    explicit QrCodeItem(QQuickItem* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    // Modules per side; 0 when there is no code (empty or unencodable text).
    int moduleCount() const { return m_size; }
    bool isDark(int x, int y) const { return m_modules[y * m_size + x]; }

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void textChanged();

private:
    QString m_text;
    int m_size = 0;
    QVector<bool> m_modules;
};

} // namespace quorvel
