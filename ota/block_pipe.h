// Bytes handed from one thread to another as they arrive, in blocks of one
// fixed size: the bundle updater's download thread writes what the server
// sends while the updater's own thread unpacks it. The reader always sees the
// same blocks for the same bytes, however the writer's pieces fell, so the
// unpacking does the same work (and the same system calls) on every run. At
// most `capacity` blocks wait, so a slow reader holds the writer back rather
// than letting memory grow. The reader reads to the end (or to a failure).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace gw::ota {

class BlockPipe {
 public:
  BlockPipe(std::size_t block_size, std::size_t capacity);
  BlockPipe(const BlockPipe&) = delete;
  BlockPipe& operator=(const BlockPipe&) = delete;

  // Writer side. `write` waits while `capacity` full blocks wait for the reader.
  void write(std::string_view bytes);
  // Every byte was written: the reader gets what is left, then the end.
  void close();
  // The bytes end early: the reader's next read fails with `message`.
  void fail(std::string message);

  // Reader side. The next block, full-sized except the last; empty at the end.
  // The view stays valid until the next call of read() or leave().
  [[nodiscard]] Result<std::string_view> read();
  // The reader takes nothing more.
  void leave();

 private:
  // Called with the lock held; waits for room.
  void push_current(std::unique_lock<std::mutex>& lock);
  std::string take_free_block();

  const std::size_t m_block_size;
  const std::size_t m_capacity;

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::string> m_full;
  std::vector<std::string> m_free;
  std::string m_filling;  // the writer's, outside the lock
  std::string m_reading;  // the reader's, outside the lock
  bool m_closed = false;
  std::string m_failure;
  bool m_failed = false;
};

}  // namespace gw::ota
