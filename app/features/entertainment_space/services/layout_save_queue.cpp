/*
 * Runs layout saves one at a time on a worker thread, while the UI thread keeps only the newest
 * pending request in a single slot. enqueue starts a drain coroutine only when none is running.
 * The coroutine holds a shared pointer to the queue, loops until the slot stays empty, and then
 * emits idle.
 */
#include "features/entertainment_space/services/layout_save_queue.h"

#include "core/database/database_errors.h"
#include "log/app_log.h"

#include <QtConcurrent>

#include <QCoroFuture>
#include <QCoroSignal>

namespace quorvel {

namespace {

// What became of one save on the worker; exceptions stay on its side.
struct Outcome {
    bool stored = false;
    bool storeMissing = false;
    QString error;
};

}  // namespace

std::shared_ptr<LayoutSaveQueue> LayoutSaveQueue::create(std::shared_ptr<const DesktopRhythmLayoutRepository> repository)
{
    std::shared_ptr<LayoutSaveQueue> queue(new LayoutSaveQueue(std::move(repository)));
    queue->m_self = queue;
    return queue;
}

LayoutSaveQueue::LayoutSaveQueue(std::shared_ptr<const DesktopRhythmLayoutRepository> repository)
    : m_repository(std::move(repository))
{
}

void LayoutSaveQueue::enqueue(Save save)
{
    // A save requested during a write replaces the one waiting. If A, B and C are enqueued while A
    // writes, C runs after A and B is never written.
    m_waiting = std::move(save);
    if (m_running)
        return;
    m_running = true;
    drain(m_self.lock());
}

QCoro::Task<> LayoutSaveQueue::whenIdle()
{
    if (!m_running)
        co_return;
    auto waiting = qCoro(this, &LayoutSaveQueue::idle);
    co_await waiting;
}

QCoro::Task<> LayoutSaveQueue::drain(std::shared_ptr<LayoutSaveQueue> self)
{
    while (self->m_waiting) {
        Save save = std::move(*self->m_waiting);
        self->m_waiting.reset();
        // Exceptions are caught inside the worker and turned into an Outcome, so none crosses back
        // into the coroutine.
        QFuture<Outcome> writing = QtConcurrent::run([repository = self->m_repository, save = std::move(save)] {
            Outcome outcome;
            try {
                repository->save(save.layout, save.updatedAt, save.keepOutside);
                outcome.stored = true;
            } catch (const StateError&) {
                outcome.storeMissing = true;
            } catch (const std::exception& error) {
                outcome.error = QString::fromUtf8(error.what());
            }
            return outcome;
        });
        const Outcome outcome = co_await writing;
        // Without a store there is nothing to keep; other failures are told.
        if (!outcome.error.isEmpty())
            AppLog::print(QStringLiteral("[DesktopRhythmLayoutRepository] save failed: ") + outcome.error);
        if (outcome.stored)
            emit self->saved();
    }
    self->m_running = false;
    emit self->idle();
}

}  // namespace quorvel

#include "moc_layout_save_queue.cpp"
