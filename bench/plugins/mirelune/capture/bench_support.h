#pragma once

// Shared by the capture benchmarks: this process's CPU time, and the main
// thread sleeping in its event loop for a while.

#include <QEventLoop>
#include <QTimer>

#include <ctime>

namespace mirelune::bench {

inline double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace mirelune::bench
