/*
 * Loads the start-up flags from QSettings once per process and stores the policy agreement back. A
 * file-scope flag records whether loading happened. resetForTesting() clears that flag and the
 * cached values, so the next ensureInitialized() reads the settings again.
 */
#include "core/services/flags_utils.h"

#include "core/utils/app_settings.h"
#include "log/app_log.h"

#include <QSettings>

namespace quorvel {
namespace {
bool g_flagsInitialized = false;
}

FlagsUtils& FlagsUtils::instance()
{
    static FlagsUtils* flags = new FlagsUtils;
    return *flags;
}

bool FlagsUtils::isInitialized()
{
    return g_flagsInitialized;
}

QCoro::Task<> FlagsUtils::ensureInitialized()
{
    // Nothing in this coroutine suspends, because loading is synchronous.
    if (g_flagsInitialized)
        co_return;
    instance().load();
    g_flagsInitialized = true;
    AppLog::print(QStringLiteral("FlagsUtils initialized, isAgreedPolicy: ")
                  + (instance().m_agreedPolicy ? QStringLiteral("true") : QStringLiteral("false")));
}

void FlagsUtils::load()
{
    const QSettings settings;
    AppSettings::reportReadProblems(settings);
    // A missing key reads as false.
    m_agreedPolicy = settings.value(QString::fromLatin1(kAgreedPolicyKey), false).toBool();
    m_showedPermissionDialog = settings.value(QString::fromLatin1(kShowedPermissionDialogKey), false).toBool();
}

void FlagsUtils::setAgreedPolicy()
{
    // The in-memory flag is set before the write, so it stays true for this run even when storing
    // fails.
    m_agreedPolicy = true;
    if (const auto error = AppSettings::store({{QString::fromLatin1(kAgreedPolicyKey), true}}))
        AppLog::print(QStringLiteral("Failed to save isAgreedPolicy: ") + *error);
    else
        AppLog::print(QStringLiteral("Saved isAgreedPolicy: true"));
}

void FlagsUtils::resetForTesting()
{
    // Without this, ensureInitialized() would return at once and keep the cleared values.
    g_flagsInitialized = false;
    instance().m_agreedPolicy = false;
    instance().m_showedPermissionDialog = false;
}

} // namespace quorvel
