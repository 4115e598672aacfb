// The system clock as the program reads it: seconds since 1970 that go on.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/clock.h"

namespace {

TEST(Clock, CountsSecondsSince1970AndGoesOn) {
  const long double first = ClockUnixSeconds();
  EXPECT_GT(first, 1.7e9L) << "a time after 2023";
  EXPECT_LT(first, 4.2e9L) << "a time before 2103";
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const long double later = ClockUnixSeconds();
  EXPECT_GT(later - first, 0.015L);
  EXPECT_LT(later - first, 10.0L);
}

}  // namespace
