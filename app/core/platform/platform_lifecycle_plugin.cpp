/*
 * Desktop lifecycle plugin with an empty start(); instance() creates it on first call and returns
 * the same object thereafter.
 */
#include "core/platform/platform_lifecycle_plugin.h"

namespace quorvel {
namespace {

class DesktopPlatformLifecyclePlugin final : public PlatformLifecyclePlugin {
public:
    void start() override {}
};

} // namespace

PlatformLifecyclePlugin& PlatformLifecyclePlugin::instance()
{
    static DesktopPlatformLifecyclePlugin* plugin = new DesktopPlatformLifecyclePlugin;
    return *plugin;
}

} // namespace quorvel
