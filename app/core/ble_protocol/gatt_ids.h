#pragma once

#include <QString>

namespace quorvel::GattIds {

// The light's one GATT service and its two characteristics. Compare them
// without regard to letter case.
inline const QString lightService = QStringLiteral("0000F000-0000-1000-8000-00905F9B34FB");
inline const QString writeCharacteristic = QStringLiteral("0000F002-0000-1000-8000-00905F9B34FB");
inline const QString notifyCharacteristic = QStringLiteral("0000F001-0000-1000-8000-00905F9B34FB");

inline bool sameUuid(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace quorvel::GattIds
