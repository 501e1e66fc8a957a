#pragma once

#include <memory>

#include <QCoroTask>

namespace quorvel {

// Decides whether start-up may go on (true) before the UI starts.
class StartupPolicyStrategy {
public:
    virtual ~StartupPolicyStrategy() = default;
    virtual QCoro::Task<bool> handleStartupPolicy() = 0;
};

// The desktop shows no agreement dialog: it records the agreement on the
// first start and always lets start-up continue.
class DesktopStartupPolicyStrategy final : public StartupPolicyStrategy {
public:
    QCoro::Task<bool> handleStartupPolicy() override;
};

class StartupPolicyManager {
public:
    static StartupPolicyStrategy& strategy();

private:
    StartupPolicyManager() = delete;
};

} // namespace quorvel
