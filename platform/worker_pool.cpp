#include "platform/worker_pool.h"

WorkerPool::WorkerPool(unsigned threads) {
  for (unsigned t = 1; t < threads; ++t) threads_.emplace_back([this] { Serve(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  start_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::For(size_t count, const std::function<void(size_t)>& work) {
  if (threads_.empty() || count <= 1) {
    for (size_t k = 0; k < count; ++k) work(k);
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  work_ = &work;
  count_ = count;
  next_ = finished_ = 0;
  ++generation_;
  start_.notify_all();
  // The calling thread takes items too.
  while (next_ < count_) {
    const size_t k = next_++;
    lock.unlock();
    work(k);
    lock.lock();
    ++finished_;
  }
  done_.wait(lock, [this] { return finished_ == count_; });
  work_ = nullptr;
}

void WorkerPool::Serve() {
  unsigned long long seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    start_.wait(lock, [&] { return quit_ || (generation_ != seen && work_ != nullptr && next_ < count_); });
    if (quit_) return;
    seen = generation_;
    while (work_ != nullptr && next_ < count_) {
      const size_t k = next_++;
      const std::function<void(size_t)>& work = *work_;
      lock.unlock();
      work(k);
      lock.lock();
      if (++finished_ == count_) done_.notify_all();
    }
  }
}
