#pragma once

#include "core/device_connection/device_connection_model.h"

#include <QObject>

namespace quorvel {

// The observable connection snapshot of one light. Watchers are told on every
// change of its value. When the store starts tracking another object under
// the same id, it replaces this observable (and deletes it later): watchers
// hold it through QPointer and watch again.
class DeviceConnectionSnapshotObservable : public QObject {
    Q_OBJECT
    Q_PROPERTY(int availability READ availabilityValue NOTIFY changed)
    Q_PROPERTY(bool canControl READ canControl NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
public:
    explicit DeviceConnectionSnapshotObservable(DeviceConnectionSnapshot value, QObject* parent = nullptr)
        : QObject(parent), m_value(std::move(value))
    {
    }

    const DeviceConnectionSnapshot& value() const { return m_value; }
    void setValue(const DeviceConnectionSnapshot& value)
    {
        if (value == m_value)
            return;
        m_value = value;
        Q_EMIT changed();
    }

    int availabilityValue() const { return int(m_value.availability); }
    bool canControl() const { return m_value.canControl; }
    QString statusText() const { return m_value.statusText; }

Q_SIGNALS:
    void changed();

private:
    DeviceConnectionSnapshot m_value;
};

// The observable connection model of one light; replaced like the snapshot.
class DeviceConnectionModelObservable : public QObject {
    Q_OBJECT
public:
    explicit DeviceConnectionModelObservable(DeviceConnectionModel value, QObject* parent = nullptr)
        : QObject(parent), m_value(std::move(value))
    {
    }

    const DeviceConnectionModel& value() const { return m_value; }
    void setValue(const DeviceConnectionModel& value)
    {
        if (value == m_value)
            return;
        m_value = value;
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    DeviceConnectionModel m_value;
};

} // namespace quorvel
