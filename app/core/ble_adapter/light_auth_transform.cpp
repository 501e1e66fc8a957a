#include "core/ble_adapter/light_auth_transform.h"

#include "core/ble_protocol/protocol_settings.h"
#include "log/app_log.h"

#include <QSettings>
#include <QString>

#include <mutex>

namespace quorvel {
namespace {

const QString kMissing = QStringLiteral("Authentication constants are not configured");

struct Setting {
    std::optional<qulonglong> value;
    QString source; // the variable or the file's key it came from; empty when unset
};

Setting readNumber(const char* environmentName, const QSettings& file, const QString& key)
{
    Setting setting;
    QString text = qEnvironmentVariable(environmentName).trimmed();
    if (!text.isEmpty()) {
        setting.source = QString::fromLatin1(environmentName);
    } else {
        text = file.value(key).toString().trimmed();
        if (text.isEmpty())
            return setting;
        setting.source = QStringLiteral("%1 in %2").arg(key, file.fileName());
    }
    bool ok = false;
    const qulonglong value = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toULongLong(&ok, 16)
                                                                                       : text.toULongLong(&ok, 10);
    if (ok)
        setting.value = value;
    return setting;
}

struct Loaded {
    std::optional<LightAuthTransform> transform;
    QString problem;
};

Loaded load()
{
    const QSettings file(ProtocolSettings::filePath(), QSettings::IniFormat);
    const Setting addend = readNumber("QUORVEL_AUTH_ADDEND", file, QStringLiteral("auth/addend"));
    const Setting shift = readNumber("QUORVEL_AUTH_SHIFT", file, QStringLiteral("auth/shift"));
    // The values themselves are secret: only where they came from is named.
    QString malformed;
    if (!addend.source.isEmpty() && (!addend.value || *addend.value > 0xFFFFFFFFull))
        malformed = addend.source + QStringLiteral(" must be a whole number from 0 to 4294967295 (decimal, or hexadecimal after 0x)");
    else if (!shift.source.isEmpty() && (!shift.value || *shift.value > 31))
        malformed = shift.source + QStringLiteral(" must be a whole number from 0 to 31 (decimal, or hexadecimal after 0x)");
    if (!malformed.isEmpty()) {
        const QString problem = QStringLiteral("Authentication setting is malformed: ") + malformed;
        AppLog::print(QStringLiteral("[LightAuth] ") + problem);
        return {std::nullopt, problem};
    }
    if (!addend.value || !shift.value)
        return {std::nullopt, kMissing};
    return {LightAuthTransform{std::uint32_t(*addend.value), int(*shift.value)}, {}};
}

std::mutex g_mutex;
std::optional<Loaded> g_loaded;

const Loaded& loaded()
{
    if (!g_loaded)
        g_loaded = load();
    return *g_loaded;
}

} // namespace

std::optional<LightAuthTransform> LightAuthTransform::fromSettings()
{
    std::lock_guard lock(g_mutex);
    return loaded().transform;
}

QString LightAuthTransform::problem()
{
    std::lock_guard lock(g_mutex);
    return loaded().problem;
}

void LightAuthTransform::reload()
{
    std::lock_guard lock(g_mutex);
    g_loaded = load();
}

} // namespace quorvel
