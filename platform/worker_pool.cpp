#include "platform/worker_pool.h"

#include <chrono>

namespace {

// How long an idle worker watches for the next call before it sleeps: the
// sampler calls For twice a step, tens of microseconds apart, and waking a
// sleeping thread costs about as much as the work itself.
constexpr auto kSpin = std::chrono::microseconds(200);

}  // namespace

WorkerPool::WorkerPool(unsigned threads) {
  for (unsigned t = 1; t < threads; ++t) threads_.emplace_back([this] { Serve(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    generation_.fetch_add(1);
  }
  start_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::RunItems(const std::function<void(size_t)>& work) {
  for (size_t k; (k = next_.fetch_add(1)) < count_;) {
    work(k);
    finished_.fetch_add(1);
  }
}

void WorkerPool::For(size_t count, const std::function<void(size_t)>& work) {
  if (threads_.empty() || count <= 1) {
    for (size_t k = 0; k < count; ++k) work(k);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    work_ = &work;
    count_ = count;
    next_.store(0);
    finished_.store(0);
    generation_.fetch_add(1);
  }
  start_.notify_all();
  RunItems(work);  // the calling thread takes items too
  while (finished_.load() < count_) std::this_thread::yield();
  // No worker joins this call from here on, and every one that joined it
  // leaves RunItems before the next call resets the counters: a worker that
  // woke late must not run this call's work, which dies when it returns, on
  // the next call's items, nor count one of them after the reset.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    work_ = nullptr;
  }
  while (busy_.load() > 0) std::this_thread::yield();
}

void WorkerPool::Serve() {
  unsigned long long seen = 0;
  for (;;) {
    // Watch for a new call for a while, then sleep until one comes.
    const auto until = std::chrono::steady_clock::now() + kSpin;
    while (generation_.load() == seen && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    if (generation_.load() == seen) {
      std::unique_lock<std::mutex> lock(mutex_);
      start_.wait(lock, [&] { return generation_.load() != seen; });
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (quit_) return;
    seen = generation_.load();
    const std::function<void(size_t)>* work = work_;
    if (work == nullptr) continue;  // that call has already ended
    busy_.fetch_add(1);  // under mutex_: For sees it before it returns
    lock.unlock();
    RunItems(*work);
    busy_.fetch_sub(1);
  }
}
