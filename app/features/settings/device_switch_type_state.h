#pragma once

#include <QObject>
#include <QPointer>

namespace quorvel {

class BleDevice;

// The switch-type page's choice; rocker switch while the light has told none.
class DeviceSwitchTypeState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setController NOTIFY changed)
    // SwitchType as its value: 0 rocker switch, 1 push button.
    Q_PROPERTY(int selected READ selected WRITE select NOTIFY changed)
    Q_PROPERTY(bool hasChanged READ hasChanged NOTIFY changed)
public:
    explicit DeviceSwitchTypeState(QObject* parent = nullptr);

    QObject* controllerObject() const { return m_controller; }
    void setController(QObject* controller);
    int selected() const { return m_selected; }
    void select(int type);
    bool hasChanged() const;

    // Sends the choice without waiting for the light and leaves the page; a
    // failed write is shown when it comes.
    Q_INVOKABLE void done();

Q_SIGNALS:
    void changed();

private:
    BleDevice* device() const;

    QPointer<QObject> m_controller;
    int m_selected = 0;
};

} // namespace quorvel
