// A fixed set of worker threads for work given out many times over (the
// sampler's steps): started once, each call spread over them and the
// calling thread, returning when every item is done.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
 public:
  // `threads` >= 1 counts the calling thread: threads - 1 are started.
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Calls work(k) for every k in [0, count), in no set order, and returns
  // when all calls have returned. Not reentrant.
  void For(size_t count, const std::function<void(size_t)>& work);

 private:
  void Serve();

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable start_, done_;
  const std::function<void(size_t)>* work_ = nullptr;
  size_t count_ = 0, next_ = 0, finished_ = 0;
  unsigned long long generation_ = 0;
  bool quit_ = false;
};
