#pragma once

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <typeindex>
#include <utility>

namespace quorvel {

// The application's dependency registry: services and controllers looked up
// by type and an optional tag. Entries are permanent (survive removal unless
// forced) or lazy (built on first lookup; a "fenix" lazy entry is built again
// on a later lookup after it was removed).
class ServiceRegistry {
public:
    static ServiceRegistry& instance();

    template <typename T>
    std::shared_ptr<T> put(std::shared_ptr<T> service, const QString& tag = {}, bool permanent = false)
    {
        std::lock_guard lock(m_mutex);
        Entry& entry = m_entries[Key{typeid(T), tag}];
        entry.instance = service;
        entry.permanent = permanent;
        entry.factory = nullptr;
        return service;
    }

    template <typename T>
    void lazyPut(std::function<std::shared_ptr<T>()> factory, const QString& tag = {}, bool fenix = false)
    {
        std::lock_guard lock(m_mutex);
        Entry& entry = m_entries[Key{typeid(T), tag}];
        if (entry.instance || entry.factory)
            return; // an existing registration wins, as a second lazyPut of a route binding does
        entry.factory = [factory = std::move(factory)]() -> std::shared_ptr<void> { return factory(); };
        entry.fenix = fenix;
    }

    // The registered instance (building a lazy one), or null when none is registered.
    template <typename T>
    std::shared_ptr<T> find(const QString& tag = {})
    {
        std::function<std::shared_ptr<void>()> factory;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_entries.find(Key{typeid(T), tag});
            if (it == m_entries.end())
                return nullptr;
            if (it->second.instance)
                return std::static_pointer_cast<T>(it->second.instance);
            factory = it->second.factory;
        }
        if (!factory)
            return nullptr;
        // Built outside the lock: a factory may look up other services.
        std::shared_ptr<void> built = factory();
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(Key{typeid(T), tag});
        if (it == m_entries.end())
            return nullptr;
        if (!it->second.instance)
            it->second.instance = std::move(built);
        return std::static_pointer_cast<T>(it->second.instance);
    }

    // Like find, but a missing service is an error.
    template <typename T>
    std::shared_ptr<T> get(const QString& tag = {})
    {
        auto service = find<T>(tag);
        if (!service)
            throw std::logic_error(std::string("No service registered for ") + typeid(T).name());
        return service;
    }

    template <typename T>
    bool isRegistered(const QString& tag = {}) const
    {
        std::lock_guard lock(m_mutex);
        return m_entries.count(Key{typeid(T), tag}) != 0;
    }

    // Removes an entry; a permanent one only when forced. A fenix lazy entry
    // keeps its factory and builds anew on the next lookup.
    template <typename T>
    bool remove(const QString& tag = {}, bool force = false)
    {
        std::shared_ptr<void> released;
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(Key{typeid(T), tag});
        if (it == m_entries.end() || (it->second.permanent && !force))
            return false;
        released = std::move(it->second.instance);
        if (it->second.fenix && it->second.factory)
            it->second.instance.reset();
        else
            m_entries.erase(it);
        return true;
    }

    // Drops every entry (tests).
    void reset();

private:
    ServiceRegistry() = default;
    // Entries go as reset() lets them go: a controller closing as it goes
    // still looks services up, and must find an empty registry rather than
    // a map half torn down (the registry lives until the program's statics
    // are destroyed).
    ~ServiceRegistry() { reset(); }

    using Key = std::pair<std::type_index, QString>;
    struct Entry {
        std::shared_ptr<void> instance;
        std::function<std::shared_ptr<void>()> factory;
        bool permanent = false;
        bool fenix = false;
    };

    mutable std::mutex m_mutex;
    std::map<Key, Entry> m_entries;
};

} // namespace quorvel
