#include "core/ble_adapter/light_auth_transform.h"

#include "core/ble_protocol/protocol_settings.h"

#include <QSettings>

namespace quorvel {
namespace {

std::optional<qulonglong> readNumber(const char* environmentName, const QSettings& file, const QString& key)
{
    QString text = qEnvironmentVariable(environmentName).trimmed();
    if (text.isEmpty())
        text = file.value(key).toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qulonglong value = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toULongLong(&ok, 16)
                                                                                       : text.toULongLong(&ok, 10);
    return ok ? std::optional<qulonglong>(value) : std::nullopt;
}

} // namespace

std::optional<LightAuthTransform> LightAuthTransform::fromSettings()
{
    const QSettings file(ProtocolSettings::filePath(), QSettings::IniFormat);
    const auto addend = readNumber("QUORVEL_AUTH_ADDEND", file, QStringLiteral("auth/addend"));
    const auto shift = readNumber("QUORVEL_AUTH_SHIFT", file, QStringLiteral("auth/shift"));
    if (!addend || !shift || *addend > 0xFFFFFFFFull || *shift > 31)
        return std::nullopt;
    return LightAuthTransform{std::uint32_t(*addend), int(*shift)};
}

} // namespace quorvel
