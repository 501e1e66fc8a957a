/*
 * Registers the feedback controller types with QML under one module, so pages can build
 * FeedbackControllers and refer to FeedbackController, which QML may not create.
 */
#include "features/feedback/feedback_qml.h"

#include "features/feedback/feedback_controller.h"

#include <QQmlEngine>

namespace quorvel {

void registerFeedbackQmlTypes()
{
    qmlRegisterType<FeedbackControllers>("Quorvel.Feedback", 1, 0, "FeedbackControllers");
    qmlRegisterUncreatableType<FeedbackController>("Quorvel.Feedback", 1, 0, "FeedbackController",
                                                   QStringLiteral("The feedback route registers it"));
}

} // namespace quorvel
