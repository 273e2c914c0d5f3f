// The desktop shell as far as printing needs it, for the print tests and the
// print benchmark: a GTK main loop driven by the caller, one WebKitGTK view
// in an offscreen window, and work posted to the main loop as idle callbacks.
// Dialogs answer "cancelled" unless a subclass says otherwise.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "command/app.h"

namespace gw::print::testing {

class OffscreenShell : public host::App {
 public:
  explicit OffscreenShell(int width = 0, int height = 0) {
    m_window = gtk_offscreen_window_new();
    m_view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    if (width > 0 && height > 0) gtk_window_set_default_size(GTK_WINDOW(m_window), width, height);
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
    gtk_widget_show_all(m_window);
  }
  ~OffscreenShell() override { gtk_widget_destroy(m_window); }
  OffscreenShell(const OffscreenShell&) = delete;
  OffscreenShell& operator=(const OffscreenShell&) = delete;

  // Drives the main loop until `done` holds or `limit` has passed; answers `done()`.
  template <class Done>
  static bool spin_until(Done done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

  bool load_html(const char* html) {
    return load_with([&] { webkit_web_view_load_html(m_view, html, "about:blank"); });
  }
  bool load_uri(const std::string& uri) {
    return load_with([&] { webkit_web_view_load_uri(m_view, uri.c_str()); });
  }

  void post_to_main(Task<void()> work) override {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) {
          (*static_cast<Task<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new Task<void()>(std::move(work)), [](gpointer data) { delete static_cast<Task<void()>*>(data); });
  }
  void* native_window() override { return m_window; }
  void* native_web_view() override { return m_view; }
  std::optional<std::string> pick_folder(const host::FolderDialog&) override { return std::nullopt; }
  std::optional<std::string> save_file(const host::SaveDialog&) override { return std::nullopt; }

 protected:
  WebKitWebView* view() const { return m_view; }

 private:
  template <class Start>
  bool load_with(Start start) {
    std::atomic<bool> loaded = false;
    const auto id =
        g_signal_connect(m_view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer flag) {
                           if (event == WEBKIT_LOAD_FINISHED) static_cast<std::atomic<bool>*>(flag)->store(true);
                         }),
                         &loaded);
    start();
    const bool done = spin_until([&] { return loaded.load(); }, std::chrono::seconds(60));
    g_signal_handler_disconnect(m_view, id);
    return done;
  }

  GtkWidget* m_window = nullptr;
  WebKitWebView* m_view = nullptr;
};

}  // namespace gw::print::testing
