// One libcurl transfer as both HTTP clients (the bundle updater's and the
// page's job-service client) use it. `CurlEasy` owns the easy handle and makes
// the one process-wide curl_global_init before the first handle exists. Every
// handle speaks http and https only, raises no signals (transfers run on
// worker threads), keeps curl's message of a failure, and is watched about
// once a second: it ends when its owner asks it to stop or when no byte has
// arrived for the stall limit. (curl's own low-speed limit averages over
// several seconds, so a burst hides a stall behind it.)
//
// curl's types stay in .cpp files: `handle()` is the CURL* (curl declares
// CURL as void) for curl_easy_setopt and curl_easy_getinfo there.
#pragma once

#include <chrono>
#include <functional>

namespace gw {

struct CurlEasyOptions {
  // A transfer that moves no byte for this long is ended.
  std::chrono::steady_clock::duration stall_limit;
  // Asked before the stall check; true ends the transfer.
  std::function<bool()> should_stop = nullptr;
  // Runs on the transfer's thread when a stall ends the transfer.
  std::function<void()> on_stall = nullptr;
};

class CurlEasy {
 public:
  explicit CurlEasy(CurlEasyOptions options);
  ~CurlEasy();
  // curl holds pointers into the object, so it stays where it was made.
  CurlEasy(const CurlEasy&) = delete;
  CurlEasy& operator=(const CurlEasy&) = delete;

  // False when curl could not make a handle; nothing else may then be used.
  [[nodiscard]] explicit operator bool() const { return m_handle != nullptr; }
  [[nodiscard]] void* handle() const { return m_handle; }

  // Bytes arrived (headers or body): the stall clock starts again.
  void saw_data() { m_last_data = std::chrono::steady_clock::now(); }
  [[nodiscard]] bool stalled() const { return m_stalled; }
  // curl's own sentence for the last failure; empty when it gave none.
  [[nodiscard]] const char* error_text() const { return m_error; }

 private:
  friend struct CurlEasyCallbacks;
  // Called by curl about once a second, also while nothing arrives; true ends
  // the transfer.
  bool tick();

  CurlEasyOptions m_options;
  void* m_handle = nullptr;
  std::chrono::steady_clock::time_point m_last_data = std::chrono::steady_clock::now();
  bool m_stalled = false;
  char m_error[256] = {};  // CURL_ERROR_SIZE, checked where curl.h is seen
};

}  // namespace gw
