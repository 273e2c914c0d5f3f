// The asynchronous worker pool on which commands run. A command may block for
// minutes (a scan, a printer that does not answer), so the pool never makes a
// task wait for another: it reuses an idle thread when there is one and starts
// a new one otherwise. Idle threads end after a short linger.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "base/task.h"

namespace gw {

class WorkerPool {
 public:
  explicit WorkerPool(std::chrono::milliseconds linger = std::chrono::seconds(10));
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(Task<void()> task);

  // Blocks until every submitted task has finished.
  void wait_idle();

 private:
  void run_worker();

  std::chrono::milliseconds m_linger;
  std::mutex m_mutex;
  std::condition_variable m_task_ready;
  std::condition_variable m_all_done;
  std::deque<Task<void()>> m_tasks;
  std::vector<std::thread> m_threads;
  std::vector<std::thread::id> m_finished;
  int m_idle = 0;
  int m_running = 0;
  bool m_stopping = false;
};

}  // namespace gw
