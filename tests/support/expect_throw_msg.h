// Asserts that a statement throws the given exception type with exactly the given message.
#pragma once

#include <gtest/gtest.h>

#include <string>

// Both failures, no exception and a different message, are non-fatal, so the test runs on. A type
// derived from ExceptionType also matches, while an unrelated exception leaves the macro uncaught.
// Wrapping both texts in std::string compares characters, not pointers. A statement with a comma
// outside parentheses would split into extra macro arguments.
#define EXPECT_THROW_MSG(statement, ExceptionType, expected)                                       \
    do {                                                                                           \
        try {                                                                                      \
            statement;                                                                             \
            ADD_FAILURE() << "expected " #ExceptionType " from " #statement;                       \
        } catch (const ExceptionType &e) {                                                         \
            EXPECT_EQ(std::string(e.what()), std::string(expected));                               \
        }                                                                                          \
    } while (0)
