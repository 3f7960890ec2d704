// The workers that check documents, one pool for the batch and the
// validation service alike: each worker on a thread of its own, its engine
// made on that thread, then its scratch folder, then serving the jobs its
// owner gives until there are none; at the end its engine and scratch
// folder are removed.
#ifndef XSLVALIDATE_VERDICT_BATCH_WORKER_POOL_H_
#define XSLVALIDATE_VERDICT_BATCH_WORKER_POOL_H_

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "verdict/batch/batch_worker.h"

// What the owner of a pool does with each worker, on the worker's thread.
struct WorkerJobs {
  // Makes worker `index`'s engine (the worker's `check.bundled` is set).
  std::function<void(size_t index, BatchWorker* worker)> startEngine;
  // Serves the owner's jobs with the worker until there are none left;
  // called once the worker's scratch folder is made.
  std::function<void(size_t index, BatchWorker* worker)> serve;
};

class WorkerPool {
 public:
  // Starts `count` workers, each making its engine and then waiting for
  // begin(). `bundled` is where the owner places the call's stylesheets;
  // the workers read it only after begin's `prepare` has run.
  WorkerPool(size_t count, const BundledPlaces* bundled, WorkerJobs jobs);
  // Joins the workers (as join()).
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Waits until every worker has made its engine or failed to, runs
  // `prepare` (the stylesheets placed), and only then lets the workers
  // make their scratch folders and serve.
  void begin(const std::function<void()>& prepare);

  // Waits until every worker has served; each removed its engine and
  // scratch folder. Call begin() first.
  void join();

  size_t size() const { return threads_.size(); }

 private:
  void run(size_t index);

  const BundledPlaces* bundled_;
  WorkerJobs jobs_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t started_ = 0;  // workers whose engine is made (or failed)
  bool begun_ = false;  // `prepare` has run
  std::vector<std::thread> threads_;
};

#endif  // XSLVALIDATE_VERDICT_BATCH_WORKER_POOL_H_
