#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

namespace quorvel {

// How far a light's connection has come, finer than its combined state.
enum class DeviceConnectionPhase { offline, connecting, protocolPreparing, pairing, authenticating, ready, disconnecting, failed };

// What a page needs to know: can it offer control of the light now.
enum class DeviceAvailability { offline, connecting, ready };

QString toString(DeviceConnectionPhase phase);
QString toString(DeviceAvailability availability);

struct DeviceConnectionModel {
    QString deviceId;
    DeviceConnectionPhase phase = DeviceConnectionPhase::offline;
    std::optional<QString> failureReason; // only while failed
    QDateTime phaseChangedAt;
    std::optional<QDateTime> lastReadyAt;

    friend bool operator==(const DeviceConnectionModel&, const DeviceConnectionModel&) = default;
};

struct DeviceConnectionSnapshot {
    DeviceAvailability availability = DeviceAvailability::offline;
    bool canControl = false; // exactly when ready
    QString statusText;      // translated

    friend bool operator==(const DeviceConnectionSnapshot&, const DeviceConnectionSnapshot&) = default;
};

} // namespace quorvel

Q_DECLARE_METATYPE(quorvel::DeviceConnectionModel)
Q_DECLARE_METATYPE(quorvel::DeviceConnectionSnapshot)
