#pragma once

#include <QHash>
#include <QString>

#include <chrono>

namespace quorvel {

// How long a light that failed to pair waits before the scan tries it again:
// 2 s after its first failure, doubling up to 30 s, counted per light on the
// monotonic clock of the clock seam. A light that keeps failing is still
// tried while the page is open, but it no longer takes every advertisement
// from the other lights in range.
class PairingBackoff {
public:
    static constexpr std::chrono::milliseconds kFirstWait{2000};
    static constexpr std::chrono::milliseconds kLongestWait{30000};

    // True while `id` is waiting after a failure.
    bool isWaiting(const QString& id) const;
    // The light failed once more: its wait starts now, twice as long as the last.
    std::chrono::milliseconds recordFailure(const QString& id);
    // The light paired (or left): it starts afresh.
    void forget(const QString& id);

private:
    struct Entry {
        std::chrono::milliseconds wait{0};
        std::chrono::milliseconds until{0};
    };
    QHash<QString, Entry> m_entries;
};

} // namespace quorvel
