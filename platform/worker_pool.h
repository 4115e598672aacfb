// A fixed set of worker threads for work given out many times over (the
// sampler's steps): started once, each call spread over them and the
// calling thread, returning when every item is done.
#pragma once

#include <atomic>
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
  void RunItems(const std::function<void(size_t)>& work);

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable start_;
  const std::function<void(size_t)>* work_ = nullptr;  // the running call's; under mutex_
  size_t count_ = 0;                                   // set under mutex_
  std::atomic<size_t> next_{0}, finished_{0};
  std::atomic<unsigned> busy_{0};  // workers inside RunItems
  std::atomic<unsigned long long> generation_{0};  // one more each call
  bool quit_ = false;
};
