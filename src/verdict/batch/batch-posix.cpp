// The batch on POSIX hosts: the worker pool's threads take the documents
// in input order, and this thread hands each result on in that order.
#include "verdict/batch/batch.h"

#include <condition_variable>
#include <mutex>
#include <optional>

#include "verdict/batch/batch_worker.h"
#include "verdict/batch/worker_pool.h"
#include "verdict/host/scratch_guard.h"

namespace {

struct Done {
  DocumentResult result;
  double seconds = 0;
};

// What the workers share with the thread that hands results on.
struct Queue {
  std::mutex mutex;
  std::condition_variable changed;
  size_t next = 0;  // the next document to take
  std::vector<std::optional<Done>> done;
};

// A worker's jobs: the next document not yet taken, until there is none.
void serve(const CheckPlan& plan, const std::vector<InputDocument>& documents,
           const std::u16string& reportDir, Queue* queue, BatchWorker* worker) {
  for (;;) {
    size_t position;
    {
      std::lock_guard lock(queue->mutex);
      if (queue->next == documents.size())
        break;
      position = queue->next++;
    }
    Done done;
    done.result = checkWithWorker(plan, worker, documents[position], reportDir, &done.seconds);
    {
      std::lock_guard lock(queue->mutex);
      queue->done[position] = std::move(done);
    }
    queue->changed.notify_all();
  }
}

}  // namespace

void checkBatch(const CheckPlan& plan, const std::vector<InputDocument>& documents,
                const std::u16string& reportDir, size_t jobs, const ResultSink& sink) {
  Queue queue;
  queue.done.resize(documents.size());
  const size_t workers =
      documents.empty() ? 0 : std::max<size_t>(1, std::min(jobs, documents.size()));
  // Placed once every engine is made and the clean-up installed; the
  // workers read it only after.
  CallStylesheets call;
  WorkerPool pool(workers, &call.places,
                  {[](size_t, BatchWorker* worker) { startEngine(worker); },
                   [&](size_t, BatchWorker* worker) {
                     serve(plan, documents, reportDir, &queue, worker);
                   }});
  pool.begin([&] {
    if (workers != 0)
      placeCallStylesheets(&call);
  });
  for (size_t position = 0; position < documents.size(); ++position) {
    Done done;
    {
      std::unique_lock lock(queue.mutex);
      queue.changed.wait(lock, [&] { return queue.done[position].has_value(); });
      done = std::move(*queue.done[position]);
      queue.done[position].reset();
    }
    sink(position, done.result, done.seconds);
  }
  pool.join();
  removeCallStylesheets(&call);
}
