#pragma once

#include "core/database/desktop_rhythm_layout.h"
#include "features/entertainment_space/services/desktop_rhythm_layout_repository.h"

#include <QObject>
#include <QSet>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace quorvel {

// Writes layouts off the UI thread: one save in flight, and only the newest
// of those asked for meanwhile waits behind it (a drag asks on every
// update). The queue keeps itself alive until its last save has ended, so a
// closed page still stores its last edit.
class LayoutSaveQueue : public QObject {
    Q_OBJECT
public:
    struct Save {
        DesktopRhythmLayout layout;
        qint64 updatedAt = 0;
        std::optional<QSet<QString>> keepOutside;
    };

    static std::shared_ptr<LayoutSaveQueue> create(std::shared_ptr<const DesktopRhythmLayoutRepository> repository);

    void enqueue(Save save);
    bool isIdle() const { return !m_running; }
    // Completes once nothing is being written or waiting.
    QCoro::Task<> whenIdle();

signals:
    void idle();
    // After each save that reached the store (tests follow the queue with it).
    void saved();

private:
    explicit LayoutSaveQueue(std::shared_ptr<const DesktopRhythmLayoutRepository> repository);
    static QCoro::Task<> drain(std::shared_ptr<LayoutSaveQueue> self);

    std::shared_ptr<const DesktopRhythmLayoutRepository> m_repository;
    std::weak_ptr<LayoutSaveQueue> m_self;
    std::optional<Save> m_waiting;
    bool m_running = false;
};

}  // namespace quorvel
