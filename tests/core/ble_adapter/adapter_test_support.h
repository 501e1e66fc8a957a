#pragma once

#include <QCoreApplication>
#include <QSignalSpy>

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace quorvel::test {

// Delivers everything queued on the event loop (central callbacks, queued
// replies) without waiting for time to pass.
inline void settle()
{
    for (int round = 0; round < 8; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

template <typename T>
struct TaskResult {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;

    // The failure as an E, if the task failed with one.
    template <typename E>
    std::optional<E> errorAs() const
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
};

struct Done {};

// The first argument of the n-th recorded signal (for types QVariant cannot
// default-construct).
template <typename T>
T argument(const QSignalSpy& spy, qsizetype index)
{
    return *static_cast<const T*>(spy.at(index).at(0).constData());
}

namespace detail {

template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<TaskResult<T>> out)
{
    try {
        out->value = co_await task;
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

inline QCoro::Task<> captureVoid(QCoro::Task<> task, std::shared_ptr<TaskResult<Done>> out)
{
    try {
        co_await task;
        out->value = Done{};
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

} // namespace detail

// Runs a task to its first wait; its outcome lands in the result when it ends.
template <typename T>
std::shared_ptr<TaskResult<T>> start(QCoro::Task<T> task)
{
    auto out = std::make_shared<TaskResult<T>>();
    detail::capture<T>(std::move(task), out);
    return out;
}

inline std::shared_ptr<TaskResult<Done>> start(QCoro::Task<> task)
{
    auto out = std::make_shared<TaskResult<Done>>();
    detail::captureVoid(std::move(task), out);
    return out;
}

} // namespace quorvel::test
