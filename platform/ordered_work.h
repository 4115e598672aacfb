#ifndef ORBITPLOT_APP_ORDERED_WORK_H
#define ORBITPLOT_APP_ORDERED_WORK_H

// Work items computed on several threads and handed on in their order.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// Calls compute(k, result) for every k in [0, count) and deliver(k, result)
// for each in order of k, on the calling thread; deliver returns false to
// stop. With threads > 1 the items are computed by that many threads started
// once, at most `window` results held at a time (window >= 1), so memory
// stays bounded however many items there are. An exception from compute or
// deliver stops the work and is passed on once every thread has ended.
// Result must be default-constructible; its objects are reused.
template <typename Result, typename Compute, typename Deliver>
void ComputeInOrder(size_t count, unsigned threads, size_t window, Compute compute,
                    Deliver deliver) {
  if (threads <= 1 || count <= 1) {
    Result result;
    for (size_t k = 0; k < count; ++k) {
      compute(k, result);
      if (!deliver(k, result)) return;
    }
    return;
  }
  if (window < 1) window = 1;

  struct Slot {
    Result result;
    bool done = false;
  };
  std::vector<Slot> slots(window);
  std::mutex mutex;
  std::condition_variable slot_done, slot_free;
  size_t delivered = 0;  // items handed on so far, under `mutex`
  bool stop = false;     // under `mutex`
  std::exception_ptr failure;
  std::atomic<size_t> next{0};

  auto work = [&] {
    for (;;) {
      size_t k = next.fetch_add(1);
      if (k >= count) return;
      Slot& slot = slots[k % window];
      {
        std::unique_lock<std::mutex> lock(mutex);
        slot_free.wait(lock, [&] { return stop || k < delivered + window; });
        if (stop) return;
      }
      try {
        compute(k, slot.result);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failure) failure = std::current_exception();
        stop = true;
        slot_done.notify_all();
        slot_free.notify_all();
        return;
      }
      std::lock_guard<std::mutex> lock(mutex);
      slot.done = true;
      slot_done.notify_all();
    }
  };

  std::vector<std::thread> workers;
  try {
    for (unsigned t = 0; t < threads && t < count; ++t) workers.emplace_back(work);
  } catch (const std::system_error&) {
    // No more threads to be had: the ones started share the work.
  }
  auto finish = [&] {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    slot_free.notify_all();
    for (auto& worker : workers) worker.join();
  };
  if (workers.empty()) {
    // Not even one thread: the items are computed here.
    Result result;
    for (size_t k = 0; k < count; ++k) {
      compute(k, result);
      if (!deliver(k, result)) return;
    }
    return;
  }

  try {
    for (size_t k = 0; k < count; ++k) {
      Slot& slot = slots[k % window];
      {
        std::unique_lock<std::mutex> lock(mutex);
        slot_done.wait(lock, [&] { return slot.done || failure != nullptr; });
        if (!slot.done) break;  // a worker failed
      }
      bool more = deliver(k, slot.result);
      {
        std::lock_guard<std::mutex> lock(mutex);
        slot.done = false;
        delivered = k + 1;
        if (!more) stop = true;
      }
      slot_free.notify_all();
      if (!more) break;
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
  if (failure) std::rethrow_exception(failure);
}

// Items of unknown number, streamed: produce(input) on the calling thread
// makes the next item and returns false when there are no more;
// compute(input, result) runs on `threads` worker threads; deliver(result)
// gets the results in the order the items were made, on a thread of its
// own, and returns false to stop. At most `window` items (window >= 1) are
// alive at a time, made, computing or waiting for their turn, so memory
// stays bounded however many are made; Input and Result must be default-
// constructible and their objects are reused. Each result is delivered as
// soon as it and those before it are done, while later items are still
// being made. With threads <= 1 all runs on the calling thread, each item
// delivered before the next is made. An exception from produce, compute or
// deliver stops the work and is passed on once every thread has ended.
template <typename Input, typename Result, typename Produce, typename Compute, typename Deliver>
void StreamInOrder(unsigned threads, size_t window, Produce produce, Compute compute,
                   Deliver deliver) {
  auto one_thread = [&] {
    Input input;
    Result result;
    while (produce(input)) {
      compute(input, result);
      if (!deliver(result)) return;
    }
  };
  if (threads <= 1) return one_thread();
  if (window < 1) window = 1;

  struct Slot {
    Input input;
    Result result;
    bool done = false;  // under `mutex`
  };
  std::vector<Slot> slots(window);
  std::mutex mutex;
  std::condition_variable made_one, done_one, freed_one;
  size_t made = 0;       // items made, under `mutex`
  size_t taken = 0;      // items taken by workers, under `mutex`
  size_t delivered = 0;  // under `mutex`
  bool ended = false;    // no more items will be made, under `mutex`
  bool stop = false;     // under `mutex`
  std::exception_ptr failure;
  auto fail = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    if (!failure) failure = std::current_exception();
    stop = true;
    made_one.notify_all();
    done_one.notify_all();
    freed_one.notify_all();
  };

  auto work = [&] {
    for (;;) {
      size_t k;
      {
        std::unique_lock<std::mutex> lock(mutex);
        made_one.wait(lock, [&] { return stop || taken < made || ended; });
        if (stop || taken == made) return;
        k = taken++;
      }
      Slot& slot = slots[k % window];
      try {
        compute(slot.input, slot.result);
      } catch (...) {
        return fail();
      }
      std::lock_guard<std::mutex> lock(mutex);
      slot.done = true;
      done_one.notify_all();
    }
  };
  auto hand_on = [&] {
    for (size_t k = 0;; ++k) {
      Slot& slot = slots[k % window];
      {
        std::unique_lock<std::mutex> lock(mutex);
        done_one.wait(lock, [&] { return stop || slot.done || (ended && k == made); });
        if (stop || !slot.done) return;  // stopped, or every item delivered
      }
      bool more;
      try {
        more = deliver(slot.result);
      } catch (...) {
        return fail();
      }
      std::lock_guard<std::mutex> lock(mutex);
      slot.done = false;
      delivered = k + 1;
      if (!more) {
        stop = true;
        made_one.notify_all();
      }
      freed_one.notify_all();
      if (!more) return;
    }
  };

  std::vector<std::thread> helpers;  // the deliverer first, then the workers
  try {
    helpers.emplace_back(hand_on);
    for (unsigned t = 0; t < threads; ++t) helpers.emplace_back(work);
  } catch (const std::system_error&) {
    // No more threads to be had: with a deliverer and one worker the ones
    // started share the work; with fewer it is all done here.
  }
  auto finish = [&] {
    {
      std::lock_guard<std::mutex> lock(mutex);
      ended = true;
      made_one.notify_all();
      done_one.notify_all();
    }
    for (auto& helper : helpers) helper.join();
  };
  if (helpers.size() < 2) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    finish();
    return one_thread();
  }

  for (size_t k = 0;; ++k) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      freed_one.wait(lock, [&] { return stop || k < delivered + window; });
      if (stop) break;
    }
    bool more;
    try {
      more = produce(slots[k % window].input);
    } catch (...) {
      fail();
      break;
    }
    if (!more) break;
    std::lock_guard<std::mutex> lock(mutex);
    made = k + 1;
    made_one.notify_one();
  }
  finish();
  if (failure) std::rethrow_exception(failure);
}

#endif  // ORBITPLOT_APP_ORDERED_WORK_H
