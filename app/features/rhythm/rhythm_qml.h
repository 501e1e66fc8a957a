#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

namespace quorvel {

class DesktopRhythmSyncController;

// Hands the Rhythm page its controller: the one the "/music-sync" route's
// binding made, or, for the main tab (which has no route scope), one of its
// own that lives as long as the page.
class DesktopRhythmSyncHost : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* controller READ controller CONSTANT)
public:
    explicit DesktopRhythmSyncHost(QObject* parent = nullptr);
    ~DesktopRhythmSyncHost() override;

    QObject* controller() const;

private:
    std::shared_ptr<DesktopRhythmSyncController> m_controller;
};

// Makes the Rhythm page's types known to QML as module "Quorvel.Rhythm" 1.0.
void registerRhythmQmlTypes();

} // namespace quorvel
