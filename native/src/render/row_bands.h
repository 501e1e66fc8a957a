#pragma once

// Splitting an image's rows over a few short-lived threads.

#include <cstdint>
#include <functional>

namespace hue_recovered {

// Threads of a wheel render for a platform reporting `hardwareConcurrency`
// cores (0: unknown): one core is left to the rest of the process, at most
// four are used, and never more threads than rows.
int WheelRenderWorkerCount(unsigned hardwareConcurrency, int32_t rows);

// Runs body(begin, end) over `rows` rows cut into `workers` bands of
// ceil(rows / workers) rows, one thread per non-empty band; with one worker
// or fewer the calling thread does all rows. A band whose thread cannot be
// started runs on the calling thread. Returns only after every band is done;
// the first exception a band threw is rethrown then.
void RunRowBands(int32_t rows, int workers, const std::function<void(int32_t begin, int32_t end)>& body);

}  // namespace hue_recovered
