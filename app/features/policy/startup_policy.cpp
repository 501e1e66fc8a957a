/*
 * Records the policy agreement once and always lets start-up continue. The manager hands out one
 * strategy, created on first use and never deleted.
 */
#include "features/policy/startup_policy.h"

#include "core/services/flags_utils.h"

namespace quorvel {

QCoro::Task<bool> DesktopStartupPolicyStrategy::handleStartupPolicy()
{
    FlagsUtils& flags = FlagsUtils::instance();
    if (!flags.isAgreedPolicy())
        flags.setAgreedPolicy();
    co_return true;
}

StartupPolicyStrategy& StartupPolicyManager::strategy()
{
    static DesktopStartupPolicyStrategy* strategy = new DesktopStartupPolicyStrategy;
    return *strategy;
}

} // namespace quorvel
