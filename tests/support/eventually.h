#pragma once

// gtest assertions that wait, delivering events, for a condition to come
// true within `ms` of real time. Qt's QTRY_* macros must not be used in these
// tests: their failure is recorded by QtTest, not gtest, and the `return`
// they end with makes the failed test pass silently.

#include "support/loopback_http_server.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <type_traits>

namespace quorvel::test {

// Equality as QCOMPARE has it: floating-point values compare fuzzily.
template <typename Actual, typename Expected>
bool eventuallyEqual(const Actual& actual, const Expected& expected)
{
    if constexpr (std::is_floating_point_v<Actual> || std::is_floating_point_v<Expected>) {
        const double a = double(actual);
        const double e = double(expected);
        return qFuzzyIsNull(e) ? qFuzzyIsNull(a) : qFuzzyCompare(a, e);
    } else {
        return actual == expected;
    }
}

} // namespace quorvel::test

#define ASSERT_EVENTUALLY(condition, ms)                                                        \
    ASSERT_TRUE(::quorvel::test::waitUntil([&] { return bool(condition); }, (ms)))              \
        << "still false after " << (ms) << " ms: " #condition

#define ASSERT_EVENTUALLY_EQ(actual, expected, ms)                                              \
    do {                                                                                        \
        ::quorvel::test::waitUntil(                                                             \
            [&] { return ::quorvel::test::eventuallyEqual((actual), (expected)); }, (ms));      \
        ASSERT_TRUE(::quorvel::test::eventuallyEqual((actual), (expected)))                     \
            << #actual " is " << ::testing::PrintToString(actual) << ", not "                   \
            << ::testing::PrintToString(expected) << ", after waiting " << (ms) << " ms";       \
    } while (false)
