#pragma once

#include <Qt>

namespace quorvel {

// Where the application stands with the user: in front (resumed), behind
// another window (inactive), or out of sight (hidden, paused, detached).
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

inline AppLifecycleState appLifecycleStateFrom(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive: return AppLifecycleState::resumed;
    case Qt::ApplicationInactive: return AppLifecycleState::inactive;
    case Qt::ApplicationHidden: return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended: return AppLifecycleState::paused;
    }
    return AppLifecycleState::inactive;
}

} // namespace quorvel
