#pragma once

#include <QObject>
#include <QString>

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace quorvel {

class Timer;

// Per-light throttle of values that change under the user's finger. For each
// key at most one value is sent per window: the first value of a quiet key at
// once (opening the window), and, when more arrived meanwhile, the latest of
// them when the window ends. The next value after that opens a new window.
// Windows run on the clock seam.
class ThrottleManager : public QObject {
    Q_OBJECT
public:
    // Runs with the value to send; an empty value is never passed.
    using Callback = std::function<void(const std::any& value)>;

    explicit ThrottleManager(QObject* parent = nullptr);
    ~ThrottleManager() override;

    // Creates the key's throttle, replacing an earlier one of the same key.
    void registerKey(const QString& key, std::chrono::milliseconds interval, Callback callback);
    // Hands a value to the key; an unregistered key drops it silently.
    void setValue(const QString& key, std::any value);

    bool isRegistered(const QString& key) const { return find(key) != nullptr; }
    // The last value handed to the key (kept after sending), or empty.
    std::any latestValue(const QString& key) const;
    bool hasPendingValue(const QString& key) const;

private:
    struct Item {
        QString key;
        std::chrono::milliseconds interval;
        Callback callback;
        Timer* timer = nullptr;
        std::any latestValue;
        bool hasPendingValue = false;
    };

    Item* find(const QString& key) const;
    void onWindowEnd(Item* item);
    static void run(const Item& item);

    std::vector<std::unique_ptr<Item>> m_items;
};

} // namespace quorvel
