#include "base/worker_pool.h"

#include <algorithm>

namespace gw {

WorkerPool::WorkerPool(std::chrono::milliseconds linger) : m_linger(linger) {}

WorkerPool::~WorkerPool() {
  std::vector<std::thread> threads;
  {
    std::unique_lock lock(m_mutex);
    m_all_done.wait(lock, [&] { return m_tasks.empty() && m_running == 0; });
    m_stopping = true;
    threads = std::move(m_threads);
  }
  m_task_ready.notify_all();
  for (auto& t : threads) t.join();
}

void WorkerPool::submit(Task<void()> task) {
  std::unique_lock lock(m_mutex);
  // Threads that lingered out are joined here, on the submitting thread, so
  // the list never grows without bound.
  for (auto id : m_finished) {
    auto it = std::find_if(m_threads.begin(), m_threads.end(), [&](auto& t) { return t.get_id() == id; });
    if (it != m_threads.end()) {
      it->join();
      m_threads.erase(it);
    }
  }
  m_finished.clear();
  m_tasks.push_back(std::move(task));
  if (m_idle > static_cast<int>(m_tasks.size()) - 1) {
    m_task_ready.notify_one();
  } else {
    m_threads.emplace_back([this] { run_worker(); });
  }
}

void WorkerPool::wait_idle() {
  std::unique_lock lock(m_mutex);
  m_all_done.wait(lock, [&] { return m_tasks.empty() && m_running == 0; });
}

void WorkerPool::run_worker() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    if (m_tasks.empty()) {
      ++m_idle;
      bool got = m_task_ready.wait_for(lock, m_linger, [&] { return m_stopping || !m_tasks.empty(); });
      --m_idle;
      if (m_stopping && m_tasks.empty()) return;
      if (!got) {
        // The thread object may still be waiting to be joined when the pool
        // ends; it is then joined by the destructor.
        if (!m_stopping) m_finished.push_back(std::this_thread::get_id());
        return;
      }
    }
    auto task = std::move(m_tasks.front());
    m_tasks.pop_front();
    ++m_running;
    lock.unlock();
    task();
    lock.lock();
    --m_running;
    if (m_tasks.empty() && m_running == 0) m_all_done.notify_all();
  }
}

}  // namespace gw
