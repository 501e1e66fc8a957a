#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>

#include <exception>
#include <optional>

namespace quorvel {

// One advertisement seen by a scan.
struct AdapterScanResult {
    QString id;   // Bluetooth address on BlueZ; any stable text for other centrals
    QString name;
    int rssi = 0; // dBm
    // One entry under "0" holding the manufacturer bytes; absent when empty.
    QMap<QString, QByteArray> manufacturerData;
    // Service UUID text → service data bytes.
    QMap<QString, QByteArray> serviceData;
    QString localName;
    QString advertisedName;

    QString toString() const;
};

enum class AdapterConnectionState { disconnected, connecting, connected, disconnecting };
enum class AdapterBluetoothState { unknown, unavailable, unauthorized, on, off };
enum class AdapterErrorType {
    connectionFailed,
    characteristicNotFound,
    serviceNotFound,
    permissionDenied,
    scanFailed,
    writeFailed,
};

QString toString(AdapterConnectionState state);
QString toString(AdapterBluetoothState state);
QString toString(AdapterErrorType type);

struct AdapterConnectionStateUpdate {
    QString deviceId;
    AdapterConnectionState connectionState = AdapterConnectionState::disconnected;
    std::optional<QString> failure; // the central's failure message, if any

    QString toString() const;
};

struct AdapterCharacteristic {
    QString uuid;
    bool readable = false;
    bool writable = false;   // with or without response
    bool notifiable = false; // notify or indicate

    QString toString() const;
};

struct AdapterService {
    QString uuid;
    QList<AdapterCharacteristic> characteristics;

    QString toString() const;
};

struct AdapterQualifiedCharacteristic {
    QString deviceId;
    QString serviceId;
    QString characteristicId;

    // Equality looks at the device and the characteristic only.
    friend bool operator==(const AdapterQualifiedCharacteristic& a, const AdapterQualifiedCharacteristic& b)
    {
        return a.deviceId == b.deviceId && a.characteristicId == b.characteristicId;
    }
    // The key of a notification subscription: device, service and characteristic joined by "_".
    QString key() const { return deviceId + QLatin1Char('_') + serviceId + QLatin1Char('_') + characteristicId; }
    QString toString() const;
};

size_t qHash(const AdapterQualifiedCharacteristic& c, size_t seed = 0) noexcept;

class AdapterException : public std::exception {
public:
    AdapterException(AdapterErrorType type, QString message, std::optional<QString> deviceId = std::nullopt,
                     std::optional<QString> cause = std::nullopt);

    AdapterErrorType type() const { return m_type; }
    const QString& message() const { return m_message; }
    const std::optional<QString>& deviceId() const { return m_deviceId; }
    const std::optional<QString>& cause() const { return m_cause; }

    // "AdapterException: <message> (device: <id>) [type: <type>]"
    QString toString() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    AdapterErrorType m_type;
    QString m_message;
    std::optional<QString> m_deviceId;
    std::optional<QString> m_cause;
    QByteArray m_what;
};

} // namespace quorvel

Q_DECLARE_METATYPE(quorvel::AdapterScanResult)
Q_DECLARE_METATYPE(quorvel::AdapterConnectionStateUpdate)
Q_DECLARE_METATYPE(quorvel::AdapterBluetoothState)
