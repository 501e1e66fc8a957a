/*
 * Passes each stage name marked from QML straight to AppLaunchTracker.
 */
#include "main/launch_stages.h"

#include "core/services/app_launch_tracker.h"

namespace quorvel {

void LaunchStages::mark(const QString& stage)
{
    AppLaunchTracker::mark(stage);
}

} // namespace quorvel

#include "moc_launch_stages.cpp"
