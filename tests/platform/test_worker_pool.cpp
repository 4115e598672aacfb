#include "platform/worker_pool.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace {

// Many short calls one after the other, each with work of its own that dies
// when the call returns: a worker still holding an earlier call's work, or
// counting an item of one call as another's, shows as an item left undone
// (or, under the sanitizers, as a use of the dead work).
TEST(WorkerPool, EveryCallRunsEachOfItsItemsOnceWithItsOwnWork) {
  struct Case {
    unsigned threads;
    size_t items;
  };
  // More workers than processors too: a worker put off its turn wakes to a
  // call that has already ended.
  const Case cases[] = {{2, 2}, {4, 3}, {4, 16}, {32, 2}, {32, 40}, {64, 40}};
  for (const Case& c : cases) {
    WorkerPool pool(c.threads);
    for (int call = 0; call < 20000; ++call) {
      auto done = std::make_unique<std::vector<int>>(c.items, 0);
      const std::function<void(size_t)> work = [&done, call](size_t k) { (*done)[k] += call + 1; };
      pool.For(c.items, work);
      for (size_t k = 0; k < c.items; ++k) {
        ASSERT_EQ((*done)[k], call + 1) << c.threads << " threads, " << c.items << " items, call " << call
                                        << ", item " << k;
      }
    }
  }
}

TEST(WorkerPool, OneThreadOrOneItemRunsOnTheCaller) {
  for (unsigned threads : {1u, 4u}) {
    WorkerPool pool(threads);
    for (size_t count : {size_t{0}, size_t{1}, size_t{7}}) {
      std::vector<int> done(count, 0);
      pool.For(count, [&](size_t k) { ++done[k]; });
      EXPECT_EQ(done, std::vector<int>(count, 1)) << threads << " threads, " << count << " items";
    }
  }
}

}  // namespace
