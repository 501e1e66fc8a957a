#pragma once

#include <QObject>
#include <QPointer>

#include <QCoroTask>

namespace quorvel {

class BleDevice;

// The fade-time page: the turn-on and turn-off fade times being edited, in
// seconds, from 0 up to what one byte can carry.
class DeviceTimeAdjustState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setController NOTIFY changed)
    Q_PROPERTY(int open READ open NOTIFY changed)
    Q_PROPERTY(int close READ close NOTIFY changed)
    Q_PROPERTY(bool hasChanged READ hasChanged NOTIFY changed)
public:
    static constexpr int kMaxFadeTime = 255;

    explicit DeviceTimeAdjustState(QObject* parent = nullptr);

    QObject* controllerObject() const { return m_controller; }
    void setController(QObject* controller);

    int open() const { return m_open; }
    int close() const { return m_close; }
    bool hasChanged() const;

    // One second more or less on the turn-on (true) or turn-off time.
    Q_INVOKABLE void step(bool turnOn, int delta);
    // Writes what differs, turn-on first, then leaves the page; stays with
    // the error shown when a write failed.
    QCoro::Task<bool> done();
    Q_INVOKABLE void save();

Q_SIGNALS:
    void changed();

private:
    BleDevice* device() const;

    QPointer<QObject> m_controller;
    int m_open = 0;
    int m_close = 0;
};

} // namespace quorvel
