/*
 * Runs each worker on its own thread: start its engine, wait until begin() has run the owner's
 * prepare, then make its scratch folder, serve, and stop.
 */
#include "verdict/batch/worker_pool.h"

#include <utility>

WorkerPool::WorkerPool(size_t count, const BundledPlaces* bundled, WorkerJobs jobs)
    : bundled_(bundled), jobs_(std::move(jobs)) {
  threads_.reserve(count);
  for (size_t i = 0; i < count; ++i)
    threads_.emplace_back(&WorkerPool::run, this, i);
}

WorkerPool::~WorkerPool() {
  join();
}

void WorkerPool::begin(const std::function<void()>& prepare) {
  {
    std::unique_lock lock(mutex_);
    // started_ is counted under this mutex, so prepare runs only after every engine start has
    // returned. With no threads, the wait ends at once.
    changed_.wait(lock, [&] { return started_ == threads_.size(); });
    // Before any worker makes its scratch folder or checks.
    prepare();
    begun_ = true;
  }
  changed_.notify_all();
}

void WorkerPool::join() {
  // joinable() makes the destructor's second join harmless after an explicit join().
  for (std::thread& thread : threads_)
    if (thread.joinable())
      thread.join();
}

void WorkerPool::run(size_t index) {
  BatchWorker worker;
  worker.check.bundled = bundled_;
  jobs_.startEngine(index, &worker);
  {
    std::unique_lock lock(mutex_);
    ++started_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return begun_; });
  }
  makeScratch(&worker);
  jobs_.serve(index, &worker);
  stopWorker(&worker);
}
