// The main window: a GTK window holding the WebKit browser view, declared as
// the host configuration says (size, minimum size, frame, focus, browser
// settings), and the window operations the page's own header may ask for.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/gobject_ptr.h"

namespace gw::shell {

struct WindowOptions {
  std::string title;
  int width = 0;  // logical pixels
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool devtools = false;  // inspector and console lines on standard output
};

class MainWindow {
 public:
  MainWindow(const WindowOptions& options, WebKitWebContext* context, WebKitUserContentManager* content);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  ~MainWindow();

  [[nodiscard]] GtkWindow* window() const { return m_window; }
  [[nodiscard]] WebKitWebView* view() const { return m_view; }
  [[nodiscard]] bool exists() const { return m_window != nullptr; }

  void load(const std::string& uri);
  void remove_frame();

  // The window operations the page's header needs. Each runs on the main loop.
  void start_dragging();
  void minimize();
  void toggle_maximize();
  void unmaximize();
  void close();
  Result<void> set_size(double width, double height);
  void center();
  void set_resizable(bool resizable);
  void set_maximizable(bool maximizable);
  [[nodiscard]] bool is_maximized() const;

 private:
  void apply_wm_functions();
  void update_resize_handles();
  void track_pointer(GdkEvent* event);
  void size_changed();
  void place_centred(int width, int height);

  GtkWindow* m_window = nullptr;  // owned by GTK's toplevel list until destroyed
  WebKitWebView* m_view = nullptr;
  std::vector<GtkWidget*> m_resize_handles;  // owned by the window
  bool m_maximizable = true;
  // The primary button's press on the view, while it is held; and whether the
  // page has asked for that press to move the window.
  bool m_pressed = false;
  bool m_drag_armed = false;
  double m_press_x = 0;
  double m_press_y = 0;
  int m_min_width = 0;
  int m_min_height = 0;
  // A resize asked for that the window has not taken yet: GTK reports the old
  // size until the display answers, so a centre asked for meanwhile is done
  // for the new size, and again once the window has it.
  struct Resize {
    int from_width;
    int from_height;
    int to_width;
    int to_height;
    bool centre = false;
  };
  std::optional<Resize> m_resize;
};

}  // namespace gw::shell
