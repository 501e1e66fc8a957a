#pragma once

// Work split into bands of image rows and run on a few threads. Which thread
// takes a band never matters: each band writes only its own results.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace hue_recovered {

// Calls work(band) once for every band in [0, bandCount), on up to `workers`
// threads, this one among them. The first failure stops the handing out of
// bands and is rethrown here once every thread has finished.
template <class Work>
void RunBands(int32_t bandCount, int workers, const Work& work) {
    std::atomic<int32_t> next{0};
    std::exception_ptr failure;
    std::mutex failureMutex;
    const auto run = [&] {
        try {
            for (int32_t band = next.fetch_add(1); band < bandCount; band = next.fetch_add(1)) work(band);
        } catch (...) {
            std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure) failure = std::current_exception();
            next.store(bandCount);
        }
    };
    const int threads = std::max(1, std::min(workers, bandCount));
    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<size_t>(threads - 1));
    try {
        for (int i = 1; i < threads; ++i) helpers.emplace_back(run);
    } catch (...) {
        // Fewer threads than wanted: this thread takes the rest.
    }
    run();
    for (std::thread& helper : helpers) helper.join();
    if (failure) std::rethrow_exception(failure);
}

// How the per-pixel passes over an image are split: bands of `bandRows` rows
// (0: chosen from the image height and the workers) on `workers` threads.
struct BandPlan {
    int workers = 1;
    int32_t bandRows = 0;

    int32_t RowsFor(int32_t height) const {
        if (height <= 0) return 1;
        if (bandRows > 0) return bandRows;
        if (workers <= 1) return height;
        // A few bands per worker even out bands of unequal cost.
        constexpr int32_t kMinRows = 32;
        const int32_t bands = std::max<int32_t>(1, std::min<int32_t>(4 * workers, height / kMinRows));
        return (height + bands - 1) / bands;
    }
    int32_t BandsFor(int32_t height) const {
        const int32_t rows = RowsFor(height);
        return height <= 0 ? 0 : (height + rows - 1) / rows;
    }
};

}  // namespace hue_recovered
