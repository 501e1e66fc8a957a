#pragma once

#include <QObject>
#include <QPointer>

namespace quorvel {

// What the picker page's views read: the controllers its route's binding
// registered, looked up once when the page is built (null when none is
// registered).
class ColorPickerControllers : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* page READ page CONSTANT)
    Q_PROPERTY(QObject* temperature READ temperature CONSTANT)
    Q_PROPERTY(QObject* standardWheel READ standardWheel CONSTANT)
    Q_PROPERTY(QObject* specialWheel READ specialWheel CONSTANT)
    Q_PROPERTY(QObject* devices READ devices CONSTANT)
    Q_PROPERTY(QObject* effectDetail READ effectDetail CONSTANT)

public:
    explicit ColorPickerControllers(QObject* parent = nullptr);
    QObject* page() const { return m_page; }
    QObject* temperature() const { return m_temperature; }
    QObject* standardWheel() const;
    QObject* specialWheel() const;
    QObject* devices() const { return m_devices; }
    QObject* effectDetail() const { return m_effectDetail; }

private:
    QPointer<QObject> m_page;
    QPointer<QObject> m_temperature;
    QPointer<QObject> m_devices;
    QPointer<QObject> m_effectDetail;
};

// Makes the picker page's types known to QML as "Quorvel.ColorPicker" 1.0.
void registerColorPickerQmlTypes();

} // namespace quorvel
