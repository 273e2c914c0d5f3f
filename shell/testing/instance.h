// Test support for the single-instance lock: a private folder for its socket,
// and a later start answered by this thread's main loop.
#pragma once

#include <glib.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "shell/single_instance.h"

namespace gw::shell::testing {

class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "gradewise-test") {
    gchar* made = g_dir_make_tmp((prefix + "-XXXXXX").c_str(), nullptr);
    m_path = made ? made : "";
    g_free(made);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// Runs a later start on its own thread (it blocks until it is answered) while
// this thread runs the running copy's main loop.
inline Result<InstanceClaim> start_while_serving(const InstanceOptions& options) {
  using namespace std::chrono_literals;
  auto later = std::async(std::launch::async, [options] { return claim_instance(options); });
  while (later.wait_for(0ms) != std::future_status::ready) {
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
  }
  return later.get();
}

}  // namespace gw::shell::testing
