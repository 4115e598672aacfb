// Work on several threads handed on in order: every item once, in order,
// with few slots for many items, an early stop, and a failure passed on.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/ordered_work.h"

namespace {

// Drives ComputeInOrder with a compute callback that fills a result per item and a deliver
// callback that records the item numbers it is handed. The recorded order is then checked for
// complete runs of several shapes, for a stop asked by deliver, and for an exception from either
// callback. Counters touched in compute are atomic because it runs on several threads, while the
// delivered vectors have no lock and so rely on deliver calls never overlapping.
struct Shape {
  const char* name;
  size_t items;
  unsigned threads;
  size_t window;
};

TEST(ComputeInOrder, EveryItemOnceAndInOrder) {
  const Shape shapes[] = {
      {"one thread", 1000, 1, 2},
      {"more items than slots", 20000, 8, 3},
      {"one slot", 500, 4, 1},
      {"more threads than items", 3, 16, 32},
      {"no items", 0, 4, 8},
  };
  for (const Shape& shape : shapes) {
    std::vector<std::atomic<int>> computed(shape.items);
    std::vector<size_t> delivered;
    ComputeInOrder<size_t>(
        shape.items, shape.threads, shape.window,
        [&](size_t k, size_t& result) {
          computed[k].fetch_add(1);
          // Uneven work, so that items finish out of order.
          if (k % 7 == 0) std::this_thread::yield();
          // Ties the result to its item: if item 5 were handed item 4's slot, deliver would see 12
          // instead of 15.
          result = k * 3;
        },
        [&](size_t k, size_t& result) {
          EXPECT_EQ(result, k * 3) << shape.name << ": item " << k << " got another's result";
          delivered.push_back(k);
          return true;
        });
    // Has to end the test on a mismatch, since the loop below indexes delivered up to shape.items.
    ASSERT_EQ(delivered.size(), shape.items) << shape.name;
    for (size_t k = 0; k < shape.items; ++k) {
      EXPECT_EQ(delivered[k], k) << shape.name;
      EXPECT_EQ(computed[k].load(), 1) << shape.name << ": item " << k;
    }
  }
}

TEST(ComputeInOrder, StopsWhenDeliverSaysSo) {
  std::vector<size_t> delivered;
  std::atomic<size_t> computed{0};
  ComputeInOrder<int>(
      100000, 4, 8, [&](size_t, int&) { computed.fetch_add(1); },
      [&](size_t k, int&) {
        delivered.push_back(k);
        // Item 9 is recorded before false is returned, so items 0 to 9 make ten deliveries.
        return k < 9;
      });
  EXPECT_EQ(delivered.size(), 10u);
  // At most a window's worth is computed past the stop.
  EXPECT_LE(computed.load(), 10u + 8u + 4u);
}

TEST(ComputeInOrder, AFailureInComputeIsPassedOnAndNothingAfterItIsDelivered) {
  std::vector<size_t> delivered;
  EXPECT_THROW(ComputeInOrder<int>(
                   10000, 4, 8,
                   [&](size_t k, int&) {
                     if (k == 500) throw std::runtime_error("item 500");
                   },
                   [&](size_t k, int&) {
                     delivered.push_back(k);
                     return true;
                   }),
               std::runtime_error);
  // Guards back() below, which is undefined on an empty vector.
  ASSERT_GE(delivered.size(), 1u);
  // Item 500 never gets a result, so 499 is the last that may be delivered.
  EXPECT_LT(delivered.back(), 500u);
  for (size_t k = 0; k < delivered.size(); ++k) EXPECT_EQ(delivered[k], k);
}

TEST(ComputeInOrder, AFailureInDeliverEndsTheThreadsAndIsPassedOn) {
  EXPECT_THROW(ComputeInOrder<int>(
                   10000, 4, 8, [](size_t, int&) {},
                   [](size_t k, int&) -> bool {
                     if (k == 42) throw std::runtime_error("cannot deliver");
                     return true;
                   }),
               std::runtime_error);
}

}  // namespace
