#pragma once

#include <QString>

namespace quorvel::GattIds {

// The light's one GATT service and its two characteristics. Compare them
// without regard to letter case.
inline const QString lightService = QStringLiteral("0000F000-0000-1000-8000-00905F9B34FB");
inline const QString writeCharacteristic = QStringLiteral("0000F002-0000-1000-8000-00905F9B34FB");
inline const QString notifyCharacteristic = QStringLiteral("0000F001-0000-1000-8000-00905F9B34FB");

// The light's firmware-update service: in the running image only the
// buttonless entry characteristic, in the boot loader the control point and
// the packet characteristic.
inline const QString dfuService = QStringLiteral("0000FE59-0000-1000-8000-00805F9B34FB");
inline const QString dfuControlPoint = QStringLiteral("8EC90001-F315-4F60-9FB8-838830DAEA50");
inline const QString dfuPacket = QStringLiteral("8EC90002-F315-4F60-9FB8-838830DAEA50");
inline const QString dfuButtonless = QStringLiteral("8EC90003-F315-4F60-9FB8-838830DAEA50");

inline bool sameUuid(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace quorvel::GattIds
