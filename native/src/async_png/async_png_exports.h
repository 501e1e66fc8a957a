#pragma once

#include <functional>
#include <string>

namespace hue_recovered {

// Test seam of the process-wide worker: `hook` runs on the worker before each
// job. Takes effect only when set before the first generate_async.
void SetAsyncPngBeforeJobForTesting(std::function<void(const std::string& path)> hook);

}  // namespace hue_recovered
