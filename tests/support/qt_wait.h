#pragma once

// Waiting for a condition inside a GoogleTest test. Qt's own QTRY_* macros report a timeout to the
// Qt Test harness, which these tests do not run: the test would go on and pass. These fail the
// test instead, and the comparing ones print both values when they time out.

#include <gtest/gtest.h>

#include <QTest>

#define VTRY_VERIFY_WITH_TIMEOUT(condition, timeoutMs)                                              \
    ASSERT_TRUE(QTest::qWaitFor([&]() -> bool { return static_cast<bool>(condition); }, timeoutMs)) \
        << "timed out after " << (timeoutMs) << " ms waiting for: " #condition

#define VTRY_VERIFY(condition) VTRY_VERIFY_WITH_TIMEOUT(condition, 5000)

#define VTRY_COMPARE_WITH_TIMEOUT(actual, expected, timeoutMs)                               \
    do {                                                                                     \
        if (!QTest::qWaitFor([&]() -> bool { return (actual) == (expected); }, timeoutMs)) { \
            ASSERT_EQ(actual, expected) << "timed out after " << (timeoutMs) << " ms";       \
        }                                                                                    \
    } while (false)

#define VTRY_COMPARE(actual, expected) VTRY_COMPARE_WITH_TIMEOUT(actual, expected, 5000)

#define VTRY_VERIFY2(condition, message)                                                       \
    ASSERT_TRUE(QTest::qWaitFor([&]() -> bool { return static_cast<bool>(condition); }, 5000)) \
        << "timed out after 5000 ms waiting for: " #condition << " (" << (message) << ")"
