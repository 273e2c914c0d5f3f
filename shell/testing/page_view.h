// Helpers for tests that run the shell with a real browser view in their own
// process (they need a display): a one-page asset source, a private folder,
// spinning the main loop, and evaluating script in the page.
#pragma once

#include <glib.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "ota/asset_source.h"

namespace gw::shell::page_test {

// Serves one page as /index.html and nothing else.
class OnePageSource final : public ota::AssetSource {
 public:
  explicit OnePageSource(std::string title) : m_title(std::move(title)) {}
  void setup() override {}
  std::optional<std::string> get(std::string_view key) override {
    if (key == "/index.html") return "<!doctype html><title>" + m_title + "</title><body>" + m_title + "</body>";
    return std::nullopt;
  }
  void iterate(const std::function<void(std::string_view, std::string_view)>&) override {}
  std::vector<std::string> script_hashes(std::string_view) override { return {}; }

 private:
  std::string m_title;
};

// A new folder under the temporary folder, removed with everything in it.
class TempFolder {
 public:
  explicit TempFolder(const char* name_template) {
    gchar* made = g_dir_make_tmp(name_template, nullptr);
    if (made) m_path = made;
    g_free(made);
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  [[nodiscard]] const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

// Runs the default main loop until `done` answers true or the budget is spent.
template <class Condition>
bool spin_until(Condition done, std::chrono::milliseconds budget = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + budget;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Evaluates an expression in the page and answers its value as JSON (null
// when it has none or threw).
inline nlohmann::ordered_json evaluate(WebKitWebView* view, const std::string& expression) {
  struct Out {
    bool done = false;
    std::string text;
  } out;
  const std::string script = "JSON.stringify((" + expression + ") ?? null)";
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* state = static_cast<Out*>(data);
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (value) {
          gchar* text = jsc_value_to_string(value);
          state->text = text;
          g_free(text);
          g_object_unref(value);
        }
        state->done = true;
      },
      &out);
  spin_until([&] { return out.done; });
  return nlohmann::ordered_json::parse(out.text.empty() ? "null" : out.text, nullptr, false);
}

// Waits until an expression in the page is true.
inline bool wait_for(WebKitWebView* view, const std::string& expression) {
  return spin_until([&] { return evaluate(view, expression) == nlohmann::ordered_json(true); });
}

}  // namespace gw::shell::page_test
