#include "base/task.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <future>
#include <memory>

#include "base/worker_pool.h"

namespace {

// Counts its own destruction: a stand-in for an owned GObject reference,
// which must be given back exactly once.
struct Owned {
  explicit Owned(int& count) : m_count(count) {}
  ~Owned() { ++m_count; }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  int& m_count;
};

TEST(Task, CarriesAnOwnerThroughMovesAndReleasesItOnceWithTheTask) {
  int released = 0;
  int runs = 0;
  {
    gw::Task<void()> task = [owned = std::make_unique<Owned>(released), &runs] { runs += owned ? 1 : 0; };
    gw::Task<void()> moved = std::move(task);
    std::deque<gw::Task<void()>> queue;
    queue.push_back(std::move(moved));
    gw::Task<void()> taken;
    taken = std::move(queue.front());
    queue.pop_front();
    EXPECT_EQ(released, 0) << "moving a task must not release what it owns";

    taken();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(released, 0) << "running a task leaves its captures to the task";
  }
  EXPECT_EQ(released, 1);
}

TEST(Task, ReleasesTheOwnerOfATaskThatNeverRuns) {
  int dropped = 0;
  {
    gw::Task<void()> task = [owned = std::make_unique<Owned>(dropped)] {};
  }
  EXPECT_EQ(dropped, 1);

  int cleared = 0;
  gw::Task<void()> task = [owned = std::make_unique<Owned>(cleared)] {};
  task = nullptr;
  EXPECT_EQ(cleared, 1);
  EXPECT_FALSE(task);

  int replaced = 0;
  gw::Task<void()> first = [owned = std::make_unique<Owned>(replaced)] {};
  first = [] {};
  EXPECT_EQ(replaced, 1);
  EXPECT_TRUE(first);
}

TEST(Task, RunsOnceOnAWorkerThread) {
  int released = 0;
  std::promise<int> ran;
  {
    gw::WorkerPool pool;
    pool.submit([owned = std::make_unique<Owned>(released), &ran] { ran.set_value(owned ? 1 : 0); });
    EXPECT_EQ(ran.get_future().get(), 1);
    pool.wait_idle();
  }
  EXPECT_EQ(released, 1);
}

TEST(Task, EmptyTasksSayTheyAreEmptyAndThrowWhenCalled) {
  gw::Task<void()> made_empty;
  gw::Task<void()> from_null = nullptr;
  void (*no_function)() = nullptr;
  gw::Task<void()> from_null_pointer = no_function;
  gw::Task<void()> source = [] {};
  gw::Task<void()> target = std::move(source);

  for (gw::Task<void()>* empty : {&made_empty, &from_null, &from_null_pointer, &source}) {
    EXPECT_FALSE(*empty);
    EXPECT_THROW((*empty)(), std::bad_function_call);
  }
  EXPECT_TRUE(target);
}

int twice(int value) { return value * 2; }

// Tables of handlers name plain functions; each way of handing one over makes
// a task that runs it.
TEST(Task, TakesAFunctionByNameOrByPointer) {
  int (*pointer)(int) = twice;
  gw::Task<int(int)> by_name = twice;
  gw::Task<int(int)> by_address = &twice;
  gw::Task<int(int)> by_pointer = pointer;
  for (gw::Task<int(int)>* task : {&by_name, &by_address, &by_pointer}) {
    ASSERT_TRUE(*task);
    EXPECT_EQ((*task)(21), 42);
  }
}

TEST(Task, ForwardsMoveOnlyArgumentsAndReturnsTheResult) {
  gw::Task<int(std::unique_ptr<int>)> take = [](std::unique_ptr<int> value) { return *value * 2; };
  EXPECT_EQ(take(std::make_unique<int>(21)), 42);

  // A result the signature does not ask for is dropped.
  int seen = 0;
  gw::Task<void(int)> discard = [&seen](int value) {
    seen = value;
    return value;
  };
  discard(7);
  EXPECT_EQ(seen, 7);
}

}  // namespace
