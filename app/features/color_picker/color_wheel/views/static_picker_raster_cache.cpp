/*
 * Keeps finished pictures as key and entry pairs in a vector ordered by recency, found by linear
 * search over at most twelve entries. Captures are coordinated through an in-flight list and
 * per-key waiter lists: beginCapture claims a key or queues a waiter, and finishCapture stores the
 * result, releases the key and runs the queued waiters.
 */
#include "features/color_picker/color_wheel/views/static_picker_raster_cache.h"

#include "log/app_log.h"

#include <QStringList>

#include <algorithm>

namespace quorvel {

StaticPickerRasterCache& StaticPickerRasterCache::instance()
{
    // Created on first use and kept until the process ends.
    static StaticPickerRasterCache cache;
    return cache;
}

bool StaticPickerRasterCache::hasCached(const QString& key) const
{
    return std::any_of(m_entries.cbegin(), m_entries.cend(), [&](const auto& e) { return e.first == key; });
}

std::optional<StaticPickerRasterCache::Entry> StaticPickerRasterCache::show(const QString& key)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e.first == key; });
    if (it == m_entries.end())
        return std::nullopt;
    // Moving the entry to the back marks it most recently shown.
    auto entry = std::move(*it);
    m_entries.erase(it);
    m_entries.push_back(std::move(entry));
    return m_entries.back().second;
}

void StaticPickerRasterCache::store(const QString& key, const Entry& entry)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e.first == key; });
    if (it != m_entries.end()) {
        // Replacing keeps the entry's place, so storing does not count as showing.
        it->second = entry;
        return;
    }
    // Example: with 12 entries, a 13th key drops the front one, the least recently shown.
    if (int(m_entries.size()) >= kMaxEntries)
        m_entries.erase(m_entries.begin());
    m_entries.emplace_back(key, entry);
}

QStringList StaticPickerRasterCache::keys() const
{
    QStringList list;
    for (const auto& e : m_entries)
        list.append(e.first);
    return list;
}

bool StaticPickerRasterCache::isInFlight(const QString& key) const
{
    return m_inFlight.contains(key);
}

bool StaticPickerRasterCache::beginCapture(const QString& key, Waiter waiter)
{
    // A cached key is not captured again, and a waiter given here is dropped without being called.
    if (hasCached(key))
        return false;
    if (isInFlight(key)) {
        if (waiter) {
            auto it = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const auto& w) { return w.first == key; });
            if (it == m_waiting.end())
                it = m_waiting.insert(m_waiting.end(), {key, {}});
            it->second.push_back(std::move(waiter));
        }
        return false;
    }
    m_inFlight.append(key);
    return true;
}

void StaticPickerRasterCache::finishCapture(const QString& key, std::optional<Entry> entry, const QString& error)
{
    // The key leaves the in-flight list before waiters run, so a waiter that asks again can start
    // a new capture.
    m_inFlight.removeAll(key);
    if (entry)
        store(key, *entry);
    else
        AppLog::print(QStringLiteral("[StaticPickerRasterCache] toImage failed for ") + key + QStringLiteral(": ") + error);
    std::vector<Waiter> waiters;
    const auto it = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const auto& w) { return w.first == key; });
    if (it != m_waiting.end()) {
        // The waiters are taken out before any is called, so a waiter that queues again for the
        // key starts a fresh list.
        waiters = std::move(it->second);
        m_waiting.erase(it);
    }
    for (const Waiter& waiter : waiters)
        waiter();
}

double StaticPickerRasterCache::captureRatio(QSizeF logicalSize, double devicePixelRatio)
{
    const double longer = std::max(logicalSize.width(), logicalSize.height());
    // Example: 800 × 600 at ratio 2 needs 1600 pixels, so the ratio becomes 1024 / 800 = 1.28; a
    // 4000-wide picture at ratio 1 gives 0.256, raised to 0.5.
    if (longer * devicePixelRatio > kMaxRasterSide)
        return std::clamp(kMaxRasterSide / longer, 0.5, std::max(0.5, devicePixelRatio));
    return devicePixelRatio;
}

void StaticPickerRasterCache::clear()
{
    m_entries.clear();
    m_inFlight.clear();
    m_waiting.clear();
}

} // namespace quorvel
