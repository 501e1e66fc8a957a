#pragma once

// Driving the event loop and coroutines from a test: queued work is delivered
// by hand (no time passes), and a started task leaves its outcome behind.

#include "core/ble/ble_exceptions.h"

#include <QCoreApplication>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace quorvel::test {

// How far delivering queued work goes. Folders tune it to what their code
// queues; each keeps its own settle() over it.
struct Settling {
    // Queued calls may queue further ones: each round takes them one step on.
    int rounds = 8;
    // Also carry out pending deleteLater()s.
    bool deferredDeletes = false;
    // Also process events from other sources, not only posted ones.
    bool otherEvents = true;
};

inline void deliverPostedEvents(const Settling& how)
{
    for (int round = 0; round < how.rounds; ++round) {
        QCoreApplication::sendPostedEvents();
        if (how.deferredDeletes)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (how.otherEvents)
            QCoreApplication::processEvents();
    }
}

// The failure as an E, if there is one and it is an E.
template <typename E>
std::optional<E> errorAs(const std::exception_ptr& error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const E& e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}

// The value of a task that returns nothing, once it has succeeded.
struct Done {};

// What became of a started task: whether it ended, with what value or failure.
template <typename T>
struct TaskResult {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;

    template <typename E>
    std::optional<E> errorAs() const
    {
        return test::errorAs<E>(error);
    }

    template <typename E>
    bool failedWith() const
    {
        if (!error)
            return false;
        try {
            std::rethrow_exception(error);
        } catch (const E&) {
            return true;
        } catch (...) {
        }
        return false;
    }

    // The failure as the light link words it; empty when there is none.
    // Only programs that ask for it need the light link linked in.
    QString errorText() const { return error ? describeError(error) : QString(); }
};

using TaskOutcome = TaskResult<Done>;

// The result a task of T leaves behind.
template <typename T>
using TaskResultOf = TaskResult<std::conditional_t<std::is_void_v<T>, Done, T>>;

template <typename T>
QCoro::Task<> captureTask(QCoro::Task<T> task, std::shared_ptr<TaskResult<T>> out)
{
    try {
        out->value = co_await task;
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

inline QCoro::Task<> captureTask(QCoro::Task<> task, std::shared_ptr<TaskOutcome> out)
{
    try {
        co_await task;
        out->value = Done{};
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

// Runs a task to its first wait; its outcome lands in the result when it
// ends. Nothing queued is delivered here.
template <typename T>
std::shared_ptr<TaskResultOf<T>> runTask(QCoro::Task<T> task)
{
    auto out = std::make_shared<TaskResultOf<T>>();
    captureTask(std::move(task), out);
    return out;
}

} // namespace quorvel::test
