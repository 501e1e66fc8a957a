/*
 * Splits an image's rows into contiguous bands, runs a caller's body on each band on its own
 * short-lived thread, and keeps the first exception to rethrow once all threads have joined;
 * WheelRenderWorkerCount picks the thread count.
 */
#include "render/row_bands.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace hue_recovered {

int WheelRenderWorkerCount(unsigned hardwareConcurrency, int32_t rows) {
    int workers = 3;
    if (hardwareConcurrency != 0) {
        // Examples: 1 or 2 cores give 1 worker, 4 give 3, 8 give 4; the row cap then makes a 2-row
        // image use at most 2.
        workers = static_cast<int>(std::min(std::max(hardwareConcurrency, 2u) - 1u, 4u));
    }
    return std::max(1, std::min<int32_t>(workers, std::max<int32_t>(rows, 1)));
}

void RunRowBands(int32_t rows, int workers, const std::function<void(int32_t, int32_t)>& body) {
    if (rows <= 0) return;
    if (workers <= 1) {
        body(0, rows);
        return;
    }
    // Ceiling division: 10 rows on 4 workers give [0,3), [3,6), [6,9), [9,10); 5 rows on 4 workers
    // give bands of 2 and stop after three, so fewer threads may start than asked.
    const int64_t band = (static_cast<int64_t>(rows) + workers - 1) / workers;

    std::mutex failureMutex;
    std::exception_ptr failure;
    const auto runBand = [&](int32_t begin, int32_t end) {
        try {
            body(begin, end);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure) failure = std::current_exception();
        }
    };

    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(workers));
    for (int i = 0; i < workers; ++i) {
        const int64_t begin = i * band;
        const int64_t end = std::min<int64_t>(begin + band, rows);
        if (begin >= end) break;
        try {
            threads.emplace_back(runBand, static_cast<int32_t>(begin), static_cast<int32_t>(end));
        } catch (const std::system_error&) {
            // No thread to be had: the band is still rendered, only slower.
            runBand(static_cast<int32_t>(begin), static_cast<int32_t>(end));
        }
    }
    // Every thread is joined before rethrowing, since runBand and `failure` live in this frame and
    // destroying a joinable std::thread ends the program.
    for (std::thread& thread : threads) thread.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace hue_recovered
