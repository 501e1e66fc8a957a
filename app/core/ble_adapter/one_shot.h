#pragma once

#include <QObject>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace quorvel {

// Ends a timer a waiting coroutine armed: deleted later, since it may be the
// timer whose timeout is resuming that coroutine.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// A value that is set once and awaited by at most one coroutine. Setting it
// resumes the waiter at once, inside the caller of set(); later sets are
// ignored, so a time-out and a late answer can race safely.
template <typename T>
class OneShot {
public:
    bool isSet() const { return m_state->value.has_value(); }

    void set(T value) const
    {
        if (m_state->value)
            return;
        m_state->value = std::move(value);
        if (auto waiter = std::exchange(m_state->waiter, nullptr))
            waiter.resume();
    }

    auto operator co_await() const noexcept
    {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->value.has_value(); }
            void await_suspend(std::coroutine_handle<> waiter) noexcept { state->waiter = waiter; }
            T await_resume() { return *state->value; }
        };
        return Awaiter{m_state};
    }

private:
    struct State {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace quorvel
