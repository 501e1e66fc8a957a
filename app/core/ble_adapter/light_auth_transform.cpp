/*
 * Reads the authentication transform's two constants, each from an environment variable or else
 * from a key in the protocol settings file, and checks their ranges. The outcome is a transform,
 * or a problem text plus, for a set but unusable constant, its source and largest allowed value.
 * It is computed on first use and cached behind one mutex, and reload() replaces the cache.
 * Messages name only where a value came from, and the addend is checked before the shift.
 */
#include "core/ble_adapter/light_auth_transform.h"

#include "core/ble_protocol/protocol_settings.h"
#include "core/utils/app_settings.h"
#include "log/app_log.h"

#include <QString>

#include <mutex>

namespace quorvel {
namespace {

const QString kMissing = QStringLiteral("Authentication constants are not configured");

struct Setting {
    std::optional<qulonglong> value;
    QString name; // the variable or the file's key it came from; empty when unset
    QString file; // the file it came from; empty for a variable

    QString source() const { return file.isEmpty() ? name : QStringLiteral("%1 in %2").arg(name, file); }
};

// A non-blank variable wins over the file. The name is recorded even when parsing fails, so a set
// but unparsable value differs from an unset one. For example, "0x1F" parses "1F" in base 16 to
// 31.
Setting readNumber(const char* environmentName, const QString& key)
{
    Setting setting;
    QString text = qEnvironmentVariable(environmentName).trimmed();
    if (!text.isEmpty()) {
        setting.name = QString::fromLatin1(environmentName);
    } else {
        const QString file = ProtocolSettings::filePath();
        text = AppSettings::readOnlyValue(file, key).toString().trimmed();
        if (text.isEmpty())
            return setting;
        setting.name = key;
        setting.file = file;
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
    std::optional<LightAuthTransform::Malformed> malformed;
};

Loaded load()
{
    const Setting addend = readNumber("QUORVEL_AUTH_ADDEND", QStringLiteral("auth/addend"));
    const Setting shift = readNumber("QUORVEL_AUTH_SHIFT", QStringLiteral("auth/shift"));
    // The values themselves are secret: only where they came from is named.
    const auto unusable = [](const Setting& setting, qulonglong max) {
        // An unset constant is not malformed: it falls through to the missing-constants case
        // below.
        return !setting.name.isEmpty() && (!setting.value || *setting.value > max);
    };
    std::optional<LightAuthTransform::Malformed> malformed;
    QString source;
    if (unusable(addend, 0xFFFFFFFFull)) {
        malformed = LightAuthTransform::Malformed{addend.name, addend.file, 0xFFFFFFFFull};
        source = addend.source();
    } else if (unusable(shift, 31)) {
        malformed = LightAuthTransform::Malformed{shift.name, shift.file, 31};
        source = shift.source();
    }
    if (malformed) {
        const QString problem =
            QStringLiteral("Authentication setting is malformed: %1 must be a whole number from 0 to %2 (decimal, or "
                           "hexadecimal after 0x)")
                .arg(source, QString::number(malformed->max));
        AppLog::print(QStringLiteral("[LightAuth] ") + problem);
        return {std::nullopt, problem, malformed};
    }
    if (!addend.value || !shift.value)
        return {std::nullopt, kMissing, std::nullopt};
    // The range checks above keep both casts lossless, and a shift of at most 31 stays within a
    // 32-bit value.
    return {LightAuthTransform{std::uint32_t(*addend.value), int(*shift.value)}, {}, std::nullopt};
}

std::mutex g_mutex;
std::optional<Loaded> g_loaded;

// Callers must hold g_mutex. Each public function below takes it before calling.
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

std::optional<LightAuthTransform::Malformed> LightAuthTransform::malformed()
{
    std::lock_guard lock(g_mutex);
    return loaded().malformed;
}

void LightAuthTransform::reload()
{
    std::lock_guard lock(g_mutex);
    // Loads again even when a result is cached, so later calls see the new sources.
    g_loaded = load();
}

} // namespace quorvel
