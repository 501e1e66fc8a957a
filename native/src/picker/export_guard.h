#pragma once

// Boundary helpers of the C exports: no exception may cross into the caller,
// and non-finite numbers are refused before any arithmetic.

#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "hue_recovered_records.h"

namespace hue_recovered {

// Runs `body` and turns any escaping exception into `onException`.
template <typename Body>
int32_t GuardedExport(int32_t onException, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return onException;
    }
}

inline bool AllFinite(std::initializer_list<double> values) {
    for (double v : values) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

}  // namespace hue_recovered
