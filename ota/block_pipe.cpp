#include "ota/block_pipe.h"

#include <algorithm>
#include <utility>

namespace gw::ota {

BlockPipe::BlockPipe(std::size_t block_size, std::size_t capacity)
    : m_block_size(std::max<std::size_t>(1, block_size)), m_capacity(std::max<std::size_t>(1, capacity)) {
  m_filling.reserve(m_block_size);
}

std::string BlockPipe::take_free_block() {
  if (m_free.empty()) {
    std::string block;
    block.reserve(m_block_size);
    return block;
  }
  std::string block = std::move(m_free.back());
  m_free.pop_back();
  block.clear();
  return block;
}

void BlockPipe::push_current(std::unique_lock<std::mutex>& lock) {
  m_changed.wait(lock, [this] { return m_full.size() < m_capacity; });
  m_full.push_back(std::move(m_filling));
  m_filling = take_free_block();
  m_changed.notify_all();
}

void BlockPipe::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), m_block_size - m_filling.size());
    m_filling.append(bytes.substr(0, n));
    bytes.remove_prefix(n);
    if (m_filling.size() == m_block_size) {
      std::unique_lock lock(m_mutex);
      push_current(lock);
    }
  }
}

void BlockPipe::close() {
  std::unique_lock lock(m_mutex);
  if (!m_filling.empty()) push_current(lock);
  m_closed = true;
  m_changed.notify_all();
}

void BlockPipe::fail(std::string message) {
  std::lock_guard lock(m_mutex);
  m_failure = std::move(message);
  m_failed = true;
  m_changed.notify_all();
}

Result<std::string_view> BlockPipe::read() {
  std::unique_lock lock(m_mutex);
  if (m_reading.capacity() > 0) m_free.push_back(std::exchange(m_reading, std::string()));
  m_changed.wait(lock, [this] { return !m_full.empty() || m_closed || m_failed; });
  // Blocks that wait when the writer fails are not handed out: the bytes
  // before a failure are never the whole archive.
  if (m_failed) return diagnostic(m_failure);
  if (m_full.empty()) return std::string_view();
  m_reading = std::move(m_full.front());
  m_full.pop_front();
  m_changed.notify_all();
  return std::string_view(m_reading);
}

}  // namespace gw::ota
