// A test suite that shares one shell with a real browser view in its own
// process (it needs a display): the suite opens the shell once with a private
// data folder, every test fails with one plain reason when the view could not
// start, and tests reach the page through view(), eval() and wait_for().
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "shell/shell.h"
#include "shell/testing/page_view.h"
#include "shell/window.h"

namespace gw::shell::page_test {

// Whether GTK could open the display this test was given.
inline bool open_display() {
  const char* display = std::getenv("DISPLAY");
  return display && *display && gtk_init_check(nullptr, nullptr);
}

inline constexpr const char* kBridgeReady = "document.readyState === 'complete' && !!window.__GRADEWISE__";

// `Suite` is the suite deriving from this one, so that each suite has a shell
// of its own.
template <class Suite>
class ShellSuite : public ::testing::Test {
 protected:
  // The suite's private folder, made before the shell so that a suite can put
  // the user's own files there first.
  static const std::string& storage(const char* name_template) {
    if (!s_storage) s_storage = std::make_unique<TempFolder>(name_template);
    return s_storage->path();
  }

  // Opens the shell on `options`, with its data and cache folders in the
  // suite's folder; false when it did not start (tests then fail in SetUp).
  static bool start_shell(const char* name_template, ShellOptions options) {
    options.data_dir = storage(name_template) + "/data";
    options.cache_dir = storage(name_template) + "/cache";
    s_shell = std::make_unique<Shell>(std::move(options));
    return s_shell->start().ok();
  }

  static void TearDownTestSuite() {
    s_shell.reset();
    s_storage.reset();
  }

  void SetUp() override {
    if (!s_shell) GTEST_FAIL() << "the test browser view did not start (it needs a display)";
  }

  static WebKitWebView* view() { return s_shell->main_window()->view(); }
  // Evaluates an expression in the page and answers its JSON.
  static nlohmann::ordered_json eval(const std::string& expression) { return evaluate(view(), expression); }
  static bool wait_for(const std::string& expression) { return page_test::wait_for(view(), expression); }

  static inline std::unique_ptr<Shell> s_shell;
  static inline std::unique_ptr<TempFolder> s_storage;
};

}  // namespace gw::shell::page_test
