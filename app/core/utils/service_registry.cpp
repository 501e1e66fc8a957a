/*
 * Provides the single process-wide registry and its reset.
 */
#include "core/utils/service_registry.h"

namespace quorvel {

ServiceRegistry& ServiceRegistry::instance()
{
    static ServiceRegistry registry;
    return registry;
}

void ServiceRegistry::reset()
{
    std::map<Key, Entry> released;
    {
        std::lock_guard lock(m_mutex);
        // Entries are destroyed after the lock is released, so destructors that look up services
        // do not block on m_mutex.
        released.swap(m_entries);
    }
}

} // namespace quorvel
