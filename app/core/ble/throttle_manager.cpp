#include "core/ble/throttle_manager.h"

#include "core/utils/clock.h"

namespace quorvel {

ThrottleManager::ThrottleManager(QObject* parent) : QObject(parent) {}

ThrottleManager::~ThrottleManager() = default;

void ThrottleManager::registerKey(const QString& key, std::chrono::milliseconds interval, Callback callback)
{
    auto item = std::make_unique<Item>();
    item->key = key;
    item->interval = interval;
    item->callback = std::move(callback);
    for (auto& existing : m_items) {
        if (existing->key == key) {
            if (existing->timer) {
                // It may be the timer whose time-out is running right now.
                existing->timer->stop();
                existing->timer->disconnect(this);
                existing->timer->deleteLater();
            }
            existing = std::move(item);
            return;
        }
    }
    m_items.push_back(std::move(item));
}

void ThrottleManager::setValue(const QString& key, std::any value)
{
    Item* item = find(key);
    if (!item)
        return;
    item->latestValue = std::move(value);
    item->hasPendingValue = true;
    if (item->timer && item->timer->isActive())
        return; // the window is open: the value waits for its end

    if (!item->timer) {
        item->timer = Clock::instance().createTimer(this);
        item->timer->setSingleShot(true);
        connect(item->timer, &Timer::timeout, this, [this, item] { onWindowEnd(item); });
    }
    item->hasPendingValue = false;
    // The window opens before the callback runs, so a value handed in from
    // inside the callback waits like any other.
    item->timer->start(item->interval);
    run(*item);
}

void ThrottleManager::onWindowEnd(Item* item)
{
    if (!item->hasPendingValue)
        return;
    item->hasPendingValue = false;
    run(*item);
}

void ThrottleManager::run(const Item& item)
{
    if (!item.latestValue.has_value() || !item.callback)
        return;
    // The callback may hand in a new value or replace the item; it works on
    // its own copies.
    const Callback callback = item.callback;
    const std::any value = item.latestValue;
    callback(value);
}

std::any ThrottleManager::latestValue(const QString& key) const
{
    const Item* item = find(key);
    return item ? item->latestValue : std::any();
}

bool ThrottleManager::hasPendingValue(const QString& key) const
{
    const Item* item = find(key);
    return item && item->hasPendingValue;
}

ThrottleManager::Item* ThrottleManager::find(const QString& key) const
{
    for (const auto& item : m_items) {
        if (item->key == key)
            return item.get();
    }
    return nullptr;
}

} // namespace quorvel

#include "moc_throttle_manager.cpp"
