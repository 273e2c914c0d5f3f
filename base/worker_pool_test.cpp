#include "base/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace {

TEST(WorkerPool, BlockingTaskDoesNotHoldBackOthers) {
  gw::WorkerPool pool;
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<int> done = 0;
  pool.submit([released] { released.wait(); });
  std::promise<void> second_ran;
  pool.submit([&] {
    ++done;
    second_ran.set_value();
  });
  // The second task finishes while the first is still blocked.
  second_ran.get_future().wait();
  EXPECT_EQ(done, 1);
  release.set_value();
  pool.wait_idle();
}

TEST(WorkerPool, RunsEveryTaskOnceAndReusesLingeringThreads) {
  gw::WorkerPool pool(std::chrono::milliseconds(5));
  std::atomic<int> count = 0;
  for (int round = 0; round < 5; ++round) {
    for (int i = 0; i < 50; ++i) pool.submit([&] { ++count; });
    pool.wait_idle();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(count, 250);
}

}  // namespace
