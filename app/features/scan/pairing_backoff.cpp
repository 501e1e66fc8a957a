/*
 * Keeps a per-id wait on the shared monotonic clock. recordFailure grows and restarts an id's
 * wait, isWaiting compares the clock with its end, and forget drops the entry.
 */
#include "features/scan/pairing_backoff.h"

#include "core/utils/clock.h"

#include <algorithm>

namespace quorvel {

bool PairingBackoff::isWaiting(const QString& id) const
{
    const auto it = m_entries.constFind(id);
    // An unknown id is never waiting. An expired entry is kept, so the next failure still doubles.
    return it != m_entries.cend() && Clock::instance().monotonic() < it->until;
}

std::chrono::milliseconds PairingBackoff::recordFailure(const QString& id)
{
    Entry& entry = m_entries[id];
    // Successive failures give 2000, 4000, 8000 and 16000 ms, then stay at 30000.
    entry.wait = entry.wait.count() == 0 ? kFirstWait : std::min(entry.wait * 2, kLongestWait);
    entry.until = Clock::instance().monotonic() + entry.wait;
    return entry.wait;
}

void PairingBackoff::forget(const QString& id)
{
    m_entries.remove(id);
}

} // namespace quorvel
