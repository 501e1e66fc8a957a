#pragma once

#include "core/utils/service_registry.h"

#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

namespace quorvel {

// What a route's binding registers lives as long as the route: the
// navigator disposes the scope when the route is popped. A registration
// that already existed before the binding ran belongs to its first owner
// and is left alone.
class RouteBindingScope {
public:
    RouteBindingScope() = default;
    RouteBindingScope(const RouteBindingScope&) = delete;
    RouteBindingScope& operator=(const RouteBindingScope&) = delete;
    ~RouteBindingScope() { dispose(); }

    // The arguments the route was pushed with.
    QVariantMap arguments;

    template <typename T>
    void lazyPut(std::function<std::shared_ptr<T>()> factory, const QString& tag = {}, bool fenix = false)
    {
        ServiceRegistry& registry = ServiceRegistry::instance();
        if (registry.isRegistered<T>(tag))
            return;
        registry.lazyPut<T>(std::move(factory), tag, fenix);
        m_disposers.push_back([tag] { ServiceRegistry::instance().remove<T>(tag); });
    }

    template <typename T>
    void put(std::shared_ptr<T> service, const QString& tag = {})
    {
        ServiceRegistry& registry = ServiceRegistry::instance();
        if (registry.isRegistered<T>(tag))
            return;
        registry.put<T>(std::move(service), tag);
        m_disposers.push_back([tag] { ServiceRegistry::instance().remove<T>(tag); });
    }

    // The binding cannot serve these arguments: the push is refused and what
    // it registered is removed again.
    void refuse() { m_refused = true; }
    bool isRefused() const { return m_refused; }

    // Removes the registrations, newest first.
    void dispose()
    {
        auto disposers = std::move(m_disposers);
        m_disposers.clear();
        for (auto it = disposers.rbegin(); it != disposers.rend(); ++it)
            (*it)();
    }

private:
    std::vector<std::function<void()>> m_disposers;
    bool m_refused = false;
};

} // namespace quorvel
