#pragma once

#include "features/create_scene/scene_creation_controller.h"

#include <QObject>
#include <QPointer>

namespace quorvel {

// The creation page's way to its controller, which the route's binding
// registered (none when the arguments were refused).
class SceneCreationPageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(quorvel::SceneCreationController* controller READ controller CONSTANT)
public:
    explicit SceneCreationPageState(QObject* parent = nullptr);
    SceneCreationController* controller() const { return m_controller; }

private:
    QPointer<SceneCreationController> m_controller;
};

} // namespace quorvel
