// Owns one GObject reference.
#pragma once

#include <glib-object.h>

#include <utility>

namespace gw::shell {

template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  // Takes over a reference the caller owns (a "transfer full" return value).
  explicit GObjectPtr(T* owned) : m_ptr(owned) {}
  // Takes a reference of its own to an object the caller only borrows, so
  // that the object can outlive the callback that lent it.
  [[nodiscard]] static GObjectPtr ref(T* borrowed) { return GObjectPtr(static_cast<T*>(g_object_ref(borrowed))); }
  GObjectPtr(const GObjectPtr&) = delete;
  GObjectPtr& operator=(const GObjectPtr&) = delete;
  GObjectPtr(GObjectPtr&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr&& other) noexcept {
    if (this != &other) {
      reset();
      m_ptr = std::exchange(other.m_ptr, nullptr);
    }
    return *this;
  }
  ~GObjectPtr() { reset(); }

  void reset() {
    if (m_ptr) g_object_unref(m_ptr);
    m_ptr = nullptr;
  }
  [[nodiscard]] T* get() const { return m_ptr; }
  explicit operator bool() const { return m_ptr != nullptr; }

 private:
  T* m_ptr = nullptr;
};

}  // namespace gw::shell
