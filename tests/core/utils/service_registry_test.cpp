/*
 * Checks ServiceRegistry's shared instance: entries are looked up by type plus an optional tag,
 * lazy entries build on first find, fenix entries build again after removal, and permanent entries
 * resist removal unless forced. Each test resets the registry at both ends because the instance is
 * shared.
 */
#include "core/utils/service_registry.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {
// Counts constructions so the test can see when the lazy factory runs.
struct Counter {
    static inline int built = 0;
    Counter() { ++built; }
};
struct Other {};
} // namespace

TEST(ServiceRegistry, LooksUpByTypeAndTag)
{
    auto& registry = ServiceRegistry::instance();
    registry.reset();
    EXPECT_EQ(registry.find<Other>(), nullptr);
    auto plain = registry.put(std::make_shared<Other>());
    auto tagged = registry.put(std::make_shared<Other>(), QStringLiteral("wheel"));
    EXPECT_EQ(registry.find<Other>(), plain);
    EXPECT_EQ(registry.find<Other>(QStringLiteral("wheel")), tagged);
    // find gives null for an unregistered type, while get throws std::logic_error.
    EXPECT_THROW(registry.get<Counter>(), std::logic_error);
    registry.reset();
}

TEST(ServiceRegistry, LazyPermanentAndFenixEntries)
{
    auto& registry = ServiceRegistry::instance();
    registry.reset();
    Counter::built = 0;

    // With fenix set, removal drops the built object but keeps the registration, so the next find
    // builds a second Counter.
    registry.lazyPut<Counter>([] { return std::make_shared<Counter>(); }, {}, /*fenix=*/true);
    EXPECT_EQ(Counter::built, 0);
    auto first = registry.find<Counter>();
    EXPECT_EQ(registry.find<Counter>(), first);
    EXPECT_EQ(Counter::built, 1);
    EXPECT_TRUE(registry.remove<Counter>());
    EXPECT_TRUE(registry.isRegistered<Counter>());
    EXPECT_NE(registry.find<Counter>(), first);
    EXPECT_EQ(Counter::built, 2);

    // A permanent entry is not removed by a plain remove, which returns false; force removes it.
    registry.put(std::make_shared<Other>(), {}, /*permanent=*/true);
    EXPECT_FALSE(registry.remove<Other>());
    EXPECT_NE(registry.find<Other>(), nullptr);
    EXPECT_TRUE(registry.remove<Other>({}, /*force=*/true));
    EXPECT_FALSE(registry.isRegistered<Other>());
    registry.reset();
}
