#pragma once

#include <QCoroTask>

namespace quorvel {

// The persistent start-up flags, loaded once per process before the UI.
class FlagsUtils {
public:
    static constexpr const char* kAgreedPolicyKey = "ZQAccountMgr_agreedPolicy";
    static constexpr const char* kShowedPermissionDialogKey = "ZQAccountMgr_showedPermissionDialog";

    static FlagsUtils& instance();

    static bool isInitialized();
    // Loads the flags on the first call; later calls do nothing.
    static QCoro::Task<> ensureInitialized();

    // Valid once ensureInitialized() has completed.
    bool isAgreedPolicy() const { return m_agreedPolicy; }
    // Sets the flag and stores it; the outcome of the write is only logged.
    void setAgreedPolicy();

    // Forgets the loaded flags (tests).
    static void resetForTesting();

private:
    FlagsUtils() = default;
    void load();

    bool m_agreedPolicy = false;
    bool m_showedPermissionDialog = false;
};

} // namespace quorvel
