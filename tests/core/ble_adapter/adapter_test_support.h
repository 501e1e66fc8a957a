#pragma once

#include "support/async_test_support.h"
#include "support/log_capture.h"

#include <QSignalSpy>

namespace quorvel::test {

// Delivers everything queued on the event loop (central callbacks, queued
// replies) without waiting for time to pass.
inline void settle()
{
    deliverPostedEvents({});
}

// Runs a task to its first wait; its outcome lands in the result when it ends.
template <typename T>
std::shared_ptr<TaskResultOf<T>> start(QCoro::Task<T> task)
{
    return runTask(std::move(task));
}

// The first argument of the n-th recorded signal (for types QVariant cannot
// default-construct).
template <typename T>
T argument(const QSignalSpy& spy, qsizetype index)
{
    return *static_cast<const T*>(spy.at(index).at(0).constData());
}

} // namespace quorvel::test
