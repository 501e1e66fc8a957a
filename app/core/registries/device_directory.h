#pragma once

#include <QList>
#include <QString>

namespace quorvel {

class BleDevice;

// The registered lights as the scene and area registries read them: the
// device registry provides this view and registers it in the ServiceRegistry
// under this type. Without a registration there are no lights.
class DeviceDirectory {
public:
    virtual ~DeviceDirectory() = default;

    // Every registered light in display order.
    virtual QList<BleDevice*> devices() const = 0;

    // The light with that id, or null.
    virtual BleDevice* getDevice(const QString& id) const;
};

} // namespace quorvel
