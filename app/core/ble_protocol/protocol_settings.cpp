/*
 * Keeps the reset and change-firmware guards in one process-wide instance. It is created lazily
 * under a mutex; instance() loads it on first use, and reload() reads both sources again into that
 * same object. Each guard is taken from its environment variable when that is non-blank, else from
 * the settings file. The text is parsed into four bytes, or the guard is left empty when it is not
 * eight hex digits.
 */
#include "core/ble_protocol/protocol_settings.h"

#include "core/utils/app_settings.h"

#include <QStandardPaths>

#include <mutex>

namespace quorvel {
namespace {

std::mutex g_mutex;
ProtocolSettings* g_instance = nullptr;

// A non-blank environment value wins even if it fails to parse. The file is then not read, and the
// guard stays empty.
std::optional<ProtocolSettings::Guard> guardFrom(const char* environmentName, const QString& key)
{
    const QString fromEnvironment = qEnvironmentVariable(environmentName);
    if (!fromEnvironment.trimmed().isEmpty())
        return ProtocolSettings::parseGuard(fromEnvironment);
    return ProtocolSettings::parseGuard(AppSettings::readOnlyValue(ProtocolSettings::filePath(), key).toString());
}

bool isAsciiHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

} // namespace

const ProtocolSettings& ProtocolSettings::instance()
{
    std::lock_guard lock(g_mutex);
    // The object is never deleted or replaced, so a reference returned here stays valid after
    // later reload() calls.
    if (!g_instance) {
        g_instance = new ProtocolSettings;
        g_instance->load();
    }
    return *g_instance;
}

void ProtocolSettings::reload()
{
    std::lock_guard lock(g_mutex);
    // reload() before any instance() call creates the object here, so both entry points end with
    // it loaded.
    if (!g_instance)
        g_instance = new ProtocolSettings;
    g_instance->load();
}

QString ProtocolSettings::filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/quorvel/protocol.ini");
}

void ProtocolSettings::load()
{
    m_resetGuard = guardFrom("QUORVEL_RESET_GUARD", QStringLiteral("guards/reset"));
    m_changeFirmwareGuard = guardFrom("QUORVEL_CHANGE_FIRMWARE_GUARD", QStringLiteral("guards/changeFirmware"));
}

std::optional<ProtocolSettings::Guard> ProtocolSettings::parseGuard(const QString& text)
{
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    // Only spaces are removed, and only after the prefix check. "0x12 34 56 78" and "12 34 56 78"
    // pass, but a tab inside the text leaves a character that fails the checks below.
    digits.remove(QLatin1Char(' '));
    if (digits.size() != 8)
        return std::nullopt;
    for (QChar c : digits) {
        if (!isAsciiHexDigit(c))
            return std::nullopt;
    }
    Guard guard{};
    // Digit pairs are read left to right: "A1B2C3D4" becomes the bytes A1, B2, C3, D4 in that
    // order.
    for (int i = 0; i < 4; ++i)
        guard[std::size_t(i)] = std::uint8_t(digits.mid(i * 2, 2).toUInt(nullptr, 16));
    return guard;
}

} // namespace quorvel
