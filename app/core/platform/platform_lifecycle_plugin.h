#pragma once

namespace quorvel {

// The platform's application-lifecycle hook, started once after the first
// frame. The desktop has no lifecycle events to forward, so its variant does
// nothing.
class PlatformLifecyclePlugin {
public:
    virtual ~PlatformLifecyclePlugin() = default;
    static PlatformLifecyclePlugin& instance();
    virtual void start() = 0;
};

} // namespace quorvel
