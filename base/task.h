// A callable handed to another thread or to the main loop. It is
// type-erased like std::function but move-only, like C++23's
// std::move_only_function: what it captures may own a resource (a GObject
// reference, a reply still owed to the page, one end of a channel), which
// then travels with the task and is released exactly once, when the task is
// destroyed, whether or not it ever ran.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace gw {

template <class Signature>
class Task;

template <class R, class... Args>
class Task<R(Args...)> {
 public:
  Task() = default;
  Task(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)

  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, Task> && std::is_invocable_r_v<R, std::decay_t<F>&, Args...>)
      Task(F&& callable)  // NOLINT(google-explicit-constructor)
  {
    // Only a pointer can be null: a function named directly arrives as a
    // reference, which decays to a pointer but never needs the check.
    if constexpr (std::is_pointer_v<std::remove_reference_t<F>>) {
      if (!callable) return;
    }
    m_callable = std::make_unique<Holder<std::decay_t<F>>>(std::forward<F>(callable));
  }

  Task(Task&&) noexcept = default;
  Task& operator=(Task&&) noexcept = default;
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() = default;

  Task& operator=(std::nullptr_t) {
    m_callable.reset();
    return *this;
  }

  explicit operator bool() const { return m_callable != nullptr; }

  // Like std::function, an empty task throws std::bad_function_call.
  R operator()(Args... args) {
    if (!m_callable) throw std::bad_function_call();
    return m_callable->call(std::forward<Args>(args)...);
  }

 private:
  struct Callable {
    virtual ~Callable() = default;
    virtual R call(Args&&... args) = 0;
  };

  template <class F>
  struct Holder final : Callable {
    template <class G>
    explicit Holder(G&& callable) : m_callable(std::forward<G>(callable)) {}
    R call(Args&&... args) override {
      if constexpr (std::is_void_v<R>) {
        std::invoke(m_callable, std::forward<Args>(args)...);
      } else {
        return std::invoke(m_callable, std::forward<Args>(args)...);
      }
    }
    F m_callable;
  };

  std::unique_ptr<Callable> m_callable;
};

}  // namespace gw
