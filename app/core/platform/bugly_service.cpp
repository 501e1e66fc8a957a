/*
 * Supplies a single crash-reporter service whose start-up only logs why it is skipped.
 */
#include "core/platform/bugly_service.h"

#include "log/app_log.h"

namespace quorvel {

BuglyService& BuglyService::instance()
{
    // Created once, on the first call, and never deleted, so the reference stays valid for the
    // rest of the process.
    static BuglyService* service = createService();
    return *service;
}

BuglyService* BuglyService::createService()
{
    return new NoOpBuglyService(QStringLiteral("当前平台不启用 Bugly"));
}

void NoOpBuglyService::init(const QString&)
{
    AppLog::print(QStringLiteral("[BuglyWrapper] Bugly 初始化跳过 (") + m_reason + QLatin1Char(')'));
}

} // namespace quorvel
