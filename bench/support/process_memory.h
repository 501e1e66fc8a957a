#pragma once

// The process's resident memory as /proc/self/status tells it, for benchmarks
// that bound how far an operation raises the peak.

#include <fstream>
#include <string>

namespace quorvel::bench {

// kB of a /proc/self/status field ("VmHWM", "VmRSS"), or -1.
inline long statusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    }
    return -1;
}

// Starts a new peak: the kernel resets VmHWM to the current resident size.
inline void resetPeakRss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace quorvel::bench
