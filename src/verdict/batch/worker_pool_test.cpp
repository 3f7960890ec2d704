#include "verdict/batch/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

// Every worker makes its engine before the owner prepares (the signal
// clean-up, the stylesheets), and none has a scratch folder or serves
// before that; each then serves once with a scratch folder of its own,
// which is gone when the pool is joined.
TEST(WorkerPool, PreparesAfterEveryEngineAndBeforeAnyWork) {
  std::mutex mutex;
  std::vector<std::string> events;
  std::set<size_t> engines;
  std::vector<fs::path> scratches;
  std::atomic<bool> prepared{false};
  const BundledPlaces places;
  {
    WorkerPool pool(3, &places,
                    {[&](size_t index, BatchWorker* worker) {
                       EXPECT_EQ(&places, worker->check.bundled);
                       EXPECT_TRUE(worker->check.scratch.empty());
                       // One engine slower to start than the others.
                       if (index == 2) std::this_thread::sleep_for(std::chrono::milliseconds(100));
                       std::lock_guard lock(mutex);
                       engines.insert(index);
                     },
                     [&](size_t, BatchWorker* worker) {
                       EXPECT_TRUE(prepared.load());
                       std::lock_guard lock(mutex);
                       const std::u16string& scratch = worker->check.scratch;
                       ASSERT_FALSE(scratch.empty());
                       scratches.emplace_back(std::string(scratch.begin(), scratch.end()));
                       EXPECT_TRUE(fs::is_directory(scratches.back()));
                       events.push_back("served");
                     }});
    EXPECT_EQ(3u, pool.size());
    pool.begin([&] {
      std::lock_guard lock(mutex);
      EXPECT_EQ((std::set<size_t>{0, 1, 2}), engines);
      EXPECT_TRUE(events.empty());
      prepared = true;
    });
    pool.join();
  }
  EXPECT_EQ(3u, events.size());
  ASSERT_EQ(3u, scratches.size());
  EXPECT_EQ(3u, std::set<fs::path>(scratches.begin(), scratches.end()).size());
  for (const fs::path& scratch : scratches)
    EXPECT_FALSE(fs::exists(scratch)) << scratch;
}

// A pool without workers still runs the owner's preparation and joins.
TEST(WorkerPool, EmptyPoolPreparesAndJoins) {
  bool prepared = false;
  WorkerPool pool(0, nullptr, {[](size_t, BatchWorker*) {}, [](size_t, BatchWorker*) {}});
  pool.begin([&] { prepared = true; });
  pool.join();
  EXPECT_TRUE(prepared);
}
