#pragma once

// Letting time pass on a test's manual clock in small steps, with the event
// loop settled before each step, so timers and replies due within a step are
// handled in the order they would be in real time.

#include "core/utils/manual_clock.h"

#include <chrono>
#include <functional>

namespace quorvel::test {

struct DrivenTime {
    ManualClock& clock;
    // Delivers what is queued without letting time pass.
    std::function<void()> settle;
    std::chrono::milliseconds step{50};

    void runFor(std::chrono::milliseconds total) const
    {
        for (auto passed = std::chrono::milliseconds(0); passed < total; passed += step) {
            settle();
            clock.advance(step);
        }
        settle();
    }

    // Runs until `done` holds or `limit` has passed; true when it held.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) const
    {
        for (auto passed = std::chrono::milliseconds(0); passed <= limit; passed += step) {
            settle();
            if (done())
                return true;
            clock.advance(step);
        }
        return done();
    }
};

} // namespace quorvel::test
