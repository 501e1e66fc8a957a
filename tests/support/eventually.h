#pragma once

// gtest assertions that wait, delivering events, for a condition to come
// true within `ms` of real time. Qt's QTRY_* macros must not be used in these
// tests: their failure is recorded by QtTest, not gtest, and the `return`
// they end with makes the failed test pass silently.

#include "support/loopback_http_server.h"

#include <gtest/gtest.h>

#define ASSERT_EVENTUALLY(condition, ms)                                                        \
    ASSERT_TRUE(::quorvel::test::waitUntil([&] { return bool(condition); }, (ms)))              \
        << "still false after " << (ms) << " ms: " #condition

#define ASSERT_EVENTUALLY_EQ(actual, expected, ms)                                              \
    do {                                                                                        \
        ::quorvel::test::waitUntil([&] { return (actual) == (expected); }, (ms));               \
        ASSERT_EQ(actual, expected) << "after waiting " << (ms) << " ms";                       \
    } while (false)
