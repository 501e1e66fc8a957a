#include "core/ble_adapter/light_auth_transform.h"

#include "core/ble_protocol/protocol_settings.h"

#include <QSettings>

#include <mutex>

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

std::optional<LightAuthTransform> load()
{
    const QSettings file(ProtocolSettings::filePath(), QSettings::IniFormat);
    const auto addend = readNumber("QUORVEL_AUTH_ADDEND", file, QStringLiteral("auth/addend"));
    const auto shift = readNumber("QUORVEL_AUTH_SHIFT", file, QStringLiteral("auth/shift"));
    if (!addend || !shift || *addend > 0xFFFFFFFFull || *shift > 31)
        return std::nullopt;
    return LightAuthTransform{std::uint32_t(*addend), int(*shift)};
}

std::mutex g_mutex;
std::optional<std::optional<LightAuthTransform>> g_loaded;

} // namespace

std::optional<LightAuthTransform> LightAuthTransform::fromSettings()
{
    std::lock_guard lock(g_mutex);
    if (!g_loaded)
        g_loaded = load();
    return *g_loaded;
}

void LightAuthTransform::reload()
{
    std::lock_guard lock(g_mutex);
    g_loaded = load();
}

} // namespace quorvel
