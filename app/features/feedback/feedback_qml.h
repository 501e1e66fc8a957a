#pragma once

namespace quorvel {

// Makes the feedback page's types known to QML as module "Quorvel.Feedback" 1.0.
void registerFeedbackQmlTypes();

} // namespace quorvel
