#pragma once

#include <QElapsedTimer>

namespace quorvel {

// Stopwatches around the picker's start-up, hydration and refreshes, for a
// developer's debugger; their times are reported nowhere.
class ColorPickerPerf {
public:
    static QElapsedTimer start()
    {
        QElapsedTimer probe;
        probe.start();
        return probe;
    }
    static void end(QElapsedTimer& probe)
    {
        if (probe.isValid())
            probe.invalidate();
    }
};

} // namespace quorvel
