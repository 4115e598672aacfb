// Work on several threads handed on in order: every item once, in order,
// with few slots for many items, an early stop, and a failure passed on.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/ordered_work.h"

namespace {

// One row for both families of tests. The window is the number of slots, the most items that may
// be in progress or waiting for delivery at once.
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
    // Sized once and not grown, because atomics cannot be copied or moved.
    std::vector<std::atomic<int>> computed(shape.items);
    // Filled without a lock, which relies on the deliver calls not overlapping.
    std::vector<size_t> delivered;
    ComputeInOrder<size_t>(
        shape.items, shape.threads, shape.window,
        [&](size_t k, size_t& result) {
          // Counting instead of setting a flag makes an item computed twice show up as 2.
          computed[k].fetch_add(1);
          // Uneven work, so that items finish out of order.
          if (k % 7 == 0) std::this_thread::yield();
          // The result depends on the item number, so item 5 must arrive with 15. A result left in
          // a reused slot by an earlier item would not match.
          result = k * 3;
        },
        [&](size_t k, size_t& result) {
          EXPECT_EQ(result, k * 3) << shape.name << ": item " << k << " got another's result";
          delivered.push_back(k);
          return true;
        });
    // Stops here on a wrong count, since the loop below indexes delivered up to the number of
    // items.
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
        // Item 9 is recorded before the false is returned, so ten items, 0 to 9, are delivered.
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
  // Item 500 lies far beyond the first window of 8, so some results must have been delivered
  // before it could start. This also keeps back() off an empty vector.
  ASSERT_GE(delivered.size(), 1u);
  EXPECT_LT(delivered.back(), 500u);
  // Results just before the failure may be dropped, but those delivered must run from 0 without a
  // gap.
  for (size_t k = 0; k < delivered.size(); ++k) EXPECT_EQ(delivered[k], k);
}

// The exception starts in the deliver callback here, after items 0 to 41 were accepted, and must
// still reach the caller.
TEST(ComputeInOrder, AFailureInDeliverEndsTheThreadsAndIsPassedOn) {
  EXPECT_THROW(ComputeInOrder<int>(
                   10000, 4, 8, [](size_t, int&) {},
                   [](size_t k, int&) -> bool {
                     if (k == 42) throw std::runtime_error("cannot deliver");
                     return true;
                   }),
               std::runtime_error);
}

// --- items of unknown number, streamed ----------------------------------------------------------

// An item as StreamInOrder hands it round: its number, made by the producer.
struct Made {
  size_t k = 0;
};
// The deliver callback of StreamInOrder gets no item number, so the result carries its own.
struct Done {
  size_t k = 0;
  size_t value = 0;
};

TEST(StreamInOrder, EveryItemOnceInTheOrderItWasMadeWithAtMostAWindowAlive) {
  const Shape shapes[] = {
      {"one thread", 1000, 1, 2}, {"more items than slots", 20000, 8, 3},
      {"one slot", 500, 4, 1},    {"more threads than items", 3, 16, 32},
      {"no items", 0, 4, 8},
  };
  for (const Shape& shape : shapes) {
    std::vector<std::atomic<int>> computed(shape.items);
    std::vector<size_t> delivered;
    // Atomic because the producer and the deliverer may run on different threads. most_alive is
    // changed by the producer alone and read after the call has returned.
    std::atomic<size_t> made{0}, handed{0};
    size_t most_alive = 0;
    StreamInOrder<Made, Done>(
        shape.threads, shape.window,
        [&](Made& item) {
          // Returning false ends the stream without an item, so with no items nothing is computed
          // or delivered.
          if (made.load() == shape.items) return false;
          item.k = made.load();
          // Counts the item now being made: with 5 made and 3 handed on, 5 - 3 + 1 = 3 are alive.
          most_alive = std::max(most_alive, made.load() - handed.load() + 1);
          made.fetch_add(1);
          return true;
        },
        [&](const Made& item, Done& result) {
          computed[item.k].fetch_add(1);
          if (item.k % 7 == 0) std::this_thread::yield();  // uneven work, finished out of order
          result.k = item.k;
          result.value = item.k * 3;
        },
        [&](Done& result) {
          EXPECT_EQ(result.value, result.k * 3) << shape.name;
          delivered.push_back(result.k);
          handed.fetch_add(1);
          return true;
        });
    ASSERT_EQ(delivered.size(), shape.items) << shape.name;
    for (size_t k = 0; k < shape.items; ++k) {
      EXPECT_EQ(delivered[k], k) << shape.name;
      EXPECT_EQ(computed[k].load(), 1) << shape.name << ": item " << k;
    }
    EXPECT_LE(most_alive, std::max<size_t>(shape.window, 1)) << shape.name;
  }
}

TEST(StreamInOrder, AResultIsDeliveredWhileTheProducerWaitsForMore) {
  // The producer makes one item, then waits (as a reader of a pipe does)
  // until that item has been delivered; a deliverer that waited for more
  // items or for the end would never let it go on. Bounded, so that such a
  // fault fails instead of hanging.
  std::atomic<bool> first_delivered{false};
  size_t made = 0;
  bool waited_in_vain = false;
  std::vector<size_t> delivered;
  StreamInOrder<Made, Done>(
      4, 8,
      [&](Made& item) {
        // One item has been made by now, so this is the request for the second one, and it blocks
        // until the first is delivered or 20 seconds are over.
        if (made == 1) {
          auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
          while (!first_delivered.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          // Looked at again after the loop, because the loop also ends when the deadline passes.
          waited_in_vain = !first_delivered.load();
        }
        if (made == 3) return false;
        item.k = made++;
        return true;
      },
      [](const Made& item, Done& result) { result.k = item.k; },
      [&](Done& result) {
        delivered.push_back(result.k);
        first_delivered.store(true);
        return true;
      });
  EXPECT_FALSE(waited_in_vain) << "the first result waited for the producer";
  EXPECT_EQ(delivered, (std::vector<size_t>{0, 1, 2}));
}

TEST(StreamInOrder, StopsMakingWhenDeliverSaysSo) {
  size_t made = 0;
  std::vector<size_t> delivered;
  StreamInOrder<Made, Done>(
      4, 8,
      [&](Made& item) {
        item.k = made++;
        // The stop from deliver comes long before this limit, which just bounds the run if that
        // stop is ignored.
        return made < 100000;
      },
      [](const Made& item, Done& result) { result.k = item.k; },
      [&](Done& result) {
        delivered.push_back(result.k);
        return result.k < 9;
      });
  EXPECT_EQ(delivered.size(), 10u);
  // Ten delivered, eight in the window and one in the making: 19 at most.
  EXPECT_LE(made, 10u + 8u + 1u) << "items made past the stop beyond a window";
}

TEST(StreamInOrder, AFailureAnywhereIsPassedOnOnceTheThreadsHaveEnded) {
  // 0 fails in the producer, 1 in compute and 2 in deliver. The counters are made anew in each
  // pass.
  for (int where = 0; where < 3; ++where) {
    size_t made = 0;
    std::vector<size_t> delivered;
    // The call sits in a lambda because the comma in the template arguments would split it into
    // two arguments of the EXPECT_THROW macro.
    auto run = [&] {
      StreamInOrder<Made, Done>(
          4, 8,
          [&](Made& item) {
            if (where == 0 && made == 300) throw std::runtime_error("produce");
            item.k = made++;
            return made < 10000;
          },
          [&](const Made& item, Done& result) {
            if (where == 1 && item.k == 500) throw std::runtime_error("compute");
            result.k = item.k;
          },
          [&](Done& result) {
            if (where == 2 && result.k == 42) throw std::runtime_error("deliver");
            delivered.push_back(result.k);
            return true;
          });
    };
    EXPECT_THROW(run(), std::runtime_error) << "failure in " << where;
    // Wherever the failure arose, what was delivered before it must be an unbroken run from item
    // 0.
    for (size_t k = 0; k < delivered.size(); ++k)
      EXPECT_EQ(delivered[k], k) << "failure in " << where;
    if (where == 1) {
      // Nothing at or after the failed item may be delivered. An empty list is accepted, and
      // testing for it first keeps back() valid.
      EXPECT_TRUE(delivered.empty() || delivered.back() < 500u);
    }
  }
}

}  // namespace
