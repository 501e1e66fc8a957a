#pragma once

#include "core/utils/clock.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <QCoroTask>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace quorvel {

// A result that one side completes and one coroutine awaits: an
// authentication verdict, a reported mode, a settled connection update.
// Completing it twice is harmless (the second value is dropped), so a
// time-out, a late answer and the offline clean-up can race. The waiter
// resumes on the next turn of the event loop, never inside the code that
// completed it: completing happens in the middle of state changes, and the
// waiter's continuation must not run inside them.
template <typename T>
class PendingResult {
public:
    bool isCompleted() const { return m_state->value.has_value(); }
    const std::optional<T>& value() const { return m_state->value; }

    // True when this call completed it.
    bool complete(T value) const
    {
        if (m_state->value)
            return false;
        m_state->value = std::move(value);
        if (auto waiter = std::exchange(m_state->waiter, nullptr)) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [state = m_state, waiter] { waiter.resume(); }, Qt::QueuedConnection);
        }
        return true;
    }

    // Await a named PendingResult: the awaiter borrows its state. (It holds
    // nothing with a destructor, which g++ 12 may run twice for a co_await
    // that is ready at once.)
    auto operator co_await() const noexcept
    {
        struct Awaiter {
            State* state;
            bool await_ready() const noexcept { return state->value.has_value(); }
            void await_suspend(std::coroutine_handle<> waiter) noexcept { state->waiter = waiter; }
            T await_resume() { return *state->value; }
        };
        return Awaiter{m_state.get()};
    }

    // The same pending result (not an equal value).
    friend bool operator==(const PendingResult& a, const PendingResult& b) { return a.m_state == b.m_state; }

private:
    struct State {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Awaits `pending` for at most `limit` on the clock seam. On time-out the
// result is completed with `valueOnTimeout` (so that a late completion
// changes nothing) and the answer is nothing.
template <typename T>
QCoro::Task<std::optional<T>> waitFor(PendingResult<T> pending, std::chrono::milliseconds limit, T valueOnTimeout)
{
    auto timedOut = std::make_shared<bool>(false);
    std::unique_ptr<Timer> timer(Clock::instance().createTimer(nullptr));
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &Timer::timeout, timer.get(), [pending, timedOut, valueOnTimeout] {
        if (pending.complete(valueOnTimeout))
            *timedOut = true;
    });
    timer->start(limit);
    T value = co_await pending;
    timer->stop();
    if (*timedOut)
        co_return std::nullopt;
    co_return std::optional<T>(std::move(value));
}

} // namespace quorvel
