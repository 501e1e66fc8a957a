#pragma once

#include "core/ble/ble_exceptions.h"
#include "core/utils/clock.h"

#include <QObject>

#include <QCoroSignal>
#include <QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace quorvel {
namespace detail {

class TimeoutRace : public QObject {
    Q_OBJECT
public:
    bool settled = false;
    bool timedOut = false;
    std::exception_ptr error;

    void settle(bool byTimeout)
    {
        if (settled)
            return;
        settled = true;
        timedOut = byTimeout;
        Q_EMIT finished();
    }

Q_SIGNALS:
    void finished();
};

template <typename T>
struct TimeoutState {
    TimeoutRace race;
    std::optional<T> value;
};

template <>
struct TimeoutState<void> {
    TimeoutRace race;
};

template <typename T>
QCoro::Task<> runUntilSettled(QCoro::Task<T> task, std::shared_ptr<TimeoutState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
        } else {
            auto value = co_await task;
            if (!state->race.settled)
                state->value.emplace(std::move(value));
        }
    } catch (...) {
        if (!state->race.settled)
            state->race.error = std::current_exception();
    }
    state->race.settle(false);
}

} // namespace detail

// Awaits `task` for at most `limit` on the clock seam. On time-out throws
// BleTimeoutException(message); the task itself runs on, and whatever it
// yields later is dropped.
template <typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit, QString message)
{
    auto state = std::make_shared<detail::TimeoutState<T>>();
    // Owned by the race, which lives until both sides are done: the timer is
    // never deleted while it is signalling.
    Timer* timer = Clock::instance().createTimer(&state->race);
    timer->setSingleShot(true);
    QObject::connect(timer, &Timer::timeout, &state->race, [race = &state->race] { race->settle(true); });
    timer->start(limit);

    // Started before waiting: it may well settle at once.
    auto runner = detail::runUntilSettled(std::move(task), state);
    if (!state->race.settled)
        co_await qCoro(&state->race, &detail::TimeoutRace::finished);
    timer->stop();

    if (state->race.timedOut)
        throw BleTimeoutException(message);
    if (state->race.error)
        std::rethrow_exception(state->race.error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*state->value);
}

} // namespace quorvel
