#pragma once

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTask>

#include <exception>
#include <optional>
#include <utility>

namespace quorvel::hue_image_to_colors {

// Runs work on Qt's thread pool; the awaiting loop stays free. What the work
// throws is thrown again to the awaiter with its own type.
template <typename Result, typename Work>
QCoro::Task<Result> runOnWorker(Work work)
{
    struct Outcome {
        std::optional<Result> value;
        std::exception_ptr error;
    };
    QFuture<Outcome> job = QtConcurrent::run([work = std::move(work)]() -> Outcome {
        try {
            return {work(), nullptr};
        } catch (...) {
            return {std::nullopt, std::current_exception()};
        }
    });
    Outcome outcome = co_await job;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

} // namespace quorvel::hue_image_to_colors
