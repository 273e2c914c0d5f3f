#include "shell/window.h"

#include <cmath>

namespace gw::shell {
namespace {

// Browser settings the main window declares. Throttling is off so that the
// page's timers and network keep their pace while the window is hidden or
// minimized (the print queue watch and the live view rely on it).
WebKitSettings* make_settings(bool devtools) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, devtools);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, devtools);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // The photo dialog's live camera; whether a page gets it is the permission rule's decision.
  webkit_settings_set_enable_media_stream(settings, TRUE);
  // WebKit throttles a hidden page's timers, then suppresses its process
  // after a while; all three must be off.
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    const std::string id = webkit_feature_get_identifier(feature);
    if (id == "HiddenPageDOMTimerThrottling" || id == "DOMTimersThrottling" ||
        id == "PageVisibilityBasedProcessSuppression") {
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
  }
  webkit_feature_list_unref(features);
  return settings;
}

bool offers_files(GdkDragContext* context) {
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
    gchar* name = gdk_atom_name(GDK_POINTER_TO_ATOM(target->data));
    const bool files = g_strcmp0(name, "text/uri-list") == 0;
    g_free(name);
    if (files) return true;
  }
  return false;
}

// Files dragged in from outside belong to the host: the view would otherwise
// open the first file in place of the client, losing the page's state.
gboolean refuse_file_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (gtk_drag_get_source_widget(context) || !offers_files(context)) return FALSE;
  gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
  return TRUE;
}

gboolean refuse_file_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (gtk_drag_get_source_widget(context) || !offers_files(context)) return FALSE;
  gtk_drag_finish(context, FALSE, FALSE, time);
  return TRUE;
}

// The window has no frame of its own once the host removes the system's, so
// a few pixels along each border and corner resize it, as a frame's would.
struct ResizeEdge {
  GdkWindowEdge edge;
  GtkAlign halign;
  GtkAlign valign;
  const char* cursor;
};

constexpr int kBorder = 4;   // pixels along each side
constexpr int kCorner = 10;  // pixels each way at each corner

// Sides first: the corners are stacked above them.
constexpr ResizeEdge kResizeEdges[] = {
    {GDK_WINDOW_EDGE_NORTH, GTK_ALIGN_FILL, GTK_ALIGN_START, "n-resize"},
    {GDK_WINDOW_EDGE_SOUTH, GTK_ALIGN_FILL, GTK_ALIGN_END, "s-resize"},
    {GDK_WINDOW_EDGE_WEST, GTK_ALIGN_START, GTK_ALIGN_FILL, "w-resize"},
    {GDK_WINDOW_EDGE_EAST, GTK_ALIGN_END, GTK_ALIGN_FILL, "e-resize"},
    {GDK_WINDOW_EDGE_NORTH_WEST, GTK_ALIGN_START, GTK_ALIGN_START, "nw-resize"},
    {GDK_WINDOW_EDGE_NORTH_EAST, GTK_ALIGN_END, GTK_ALIGN_START, "ne-resize"},
    {GDK_WINDOW_EDGE_SOUTH_WEST, GTK_ALIGN_START, GTK_ALIGN_END, "sw-resize"},
    {GDK_WINDOW_EDGE_SOUTH_EAST, GTK_ALIGN_END, GTK_ALIGN_END, "se-resize"},
};

gboolean begin_resize(GtkWidget* widget, GdkEventButton* event, gpointer edge) {
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
  gtk_window_begin_resize_drag(GTK_WINDOW(gtk_widget_get_toplevel(widget)),
                               static_cast<GdkWindowEdge>(GPOINTER_TO_INT(edge)), static_cast<gint>(event->button),
                               static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
  return TRUE;
}

// An invisible strip above the view with the edge's cursor.
GtkWidget* resize_handle(const ResizeEdge& edge) {
  GtkWidget* box = gtk_event_box_new();
  // Paints nothing: the page shows through.
  gtk_widget_set_app_paintable(box, TRUE);
  gtk_widget_set_halign(box, edge.halign);
  gtk_widget_set_valign(box, edge.valign);
  const bool corner = edge.halign != GTK_ALIGN_FILL && edge.valign != GTK_ALIGN_FILL;
  gtk_widget_set_size_request(box, corner ? kCorner : (edge.halign == GTK_ALIGN_FILL ? -1 : kBorder),
                              corner ? kCorner : (edge.valign == GTK_ALIGN_FILL ? -1 : kBorder));
  g_signal_connect(box, "button-press-event", G_CALLBACK(begin_resize), GINT_TO_POINTER(edge.edge));
  g_signal_connect(box, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer name) {
                     GdkCursor* cursor =
                         gdk_cursor_new_from_name(gtk_widget_get_display(widget), static_cast<const char*>(name));
                     gdk_window_set_cursor(gtk_widget_get_window(widget), cursor);
                     if (cursor) g_object_unref(cursor);
                   }),
                   const_cast<char*>(edge.cursor));
  return box;
}

}  // namespace

MainWindow::MainWindow(const WindowOptions& options, WebKitWebContext* context, WebKitUserContentManager* content)
    : m_min_width(options.min_width), m_min_height(options.min_height) {
  m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(m_window, options.title.c_str());
  gtk_window_set_default_size(m_window, options.width, options.height);
  GdkGeometry hints{};
  hints.min_width = options.min_width;
  hints.min_height = options.min_height;
  gtk_window_set_geometry_hints(m_window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(m_window, GTK_WIN_POS_NONE);
  gtk_window_set_decorated(m_window, TRUE);
  gtk_window_set_resizable(m_window, TRUE);
  gtk_window_set_focus_on_map(m_window, TRUE);
  g_signal_connect(m_window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<MainWindow*>(self)->m_window = nullptr;
                     static_cast<MainWindow*>(self)->m_view = nullptr;
                   }),
                   this);

  WebKitSettings* settings = make_settings(options.devtools);
  m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                        "settings", settings, nullptr));
  g_object_unref(settings);
  g_signal_connect(m_view, "drag-motion", G_CALLBACK(refuse_file_motion), nullptr);
  g_signal_connect(m_view, "drag-drop", G_CALLBACK(refuse_file_drop), nullptr);
  // Watched before the view handles them; the page still gets every one.
  for (const char* signal : {"button-press-event", "button-release-event", "motion-notify-event"}) {
    g_signal_connect(m_view, signal, G_CALLBACK(+[](GtkWidget*, GdkEvent* event, gpointer self) -> gboolean {
                       static_cast<MainWindow*>(self)->track_pointer(event);
                       return FALSE;
                     }),
                     this);
  }
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(m_view));
  for (const auto& edge : kResizeEdges) {
    GtkWidget* handle = resize_handle(edge);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), handle);
    m_resize_handles.push_back(handle);
  }
  gtk_container_add(GTK_CONTAINER(m_window), overlay);
  g_signal_connect(m_window, "configure-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventConfigure*, gpointer self) -> gboolean {
                     static_cast<MainWindow*>(self)->size_changed();
                     return FALSE;
                   }),
                   this);
  g_signal_connect(m_window, "window-state-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventWindowState*, gpointer self) -> gboolean {
                     static_cast<MainWindow*>(self)->update_resize_handles();
                     return FALSE;
                   }),
                   this);
  gtk_widget_show_all(GTK_WIDGET(m_window));
  update_resize_handles();
  gtk_window_present(m_window);
  gtk_widget_grab_focus(GTK_WIDGET(m_view));
}

MainWindow::~MainWindow() {
  if (m_window) gtk_widget_destroy(GTK_WIDGET(m_window));
}

void MainWindow::load(const std::string& uri) {
  if (m_view) webkit_web_view_load_uri(m_view, uri.c_str());
}

void MainWindow::remove_frame() {
  if (m_window) gtk_window_set_decorated(m_window, FALSE);
  update_resize_handles();
}

// The page asks on its press, but the move only starts once the pointer
// travels with the button held, as a title bar's does: handing a mere click
// to the window manager would take its release from the page (and a press
// that has already been released would leave the manager moving the window
// until the next click), so a double click would never reach the page.
void MainWindow::start_dragging() {
  if (m_window && m_pressed) m_drag_armed = true;
}

void MainWindow::track_pointer(GdkEvent* event) {
  switch (event->type) {
    case GDK_BUTTON_PRESS:
      if (event->button.button == GDK_BUTTON_PRIMARY) {
        m_pressed = true;
        m_drag_armed = false;
        m_press_x = event->button.x_root;
        m_press_y = event->button.y_root;
      }
      break;
    case GDK_BUTTON_RELEASE:
      if (event->button.button == GDK_BUTTON_PRIMARY) m_pressed = m_drag_armed = false;
      break;
    case GDK_MOTION_NOTIFY: {
      if (!m_drag_armed || !(event->motion.state & GDK_BUTTON1_MASK)) break;
      int threshold = 8;
      g_object_get(gtk_widget_get_settings(GTK_WIDGET(m_window)), "gtk-dnd-drag-threshold", &threshold, nullptr);
      if (std::hypot(event->motion.x_root - m_press_x, event->motion.y_root - m_press_y) < threshold) break;
      // The window manager takes the rest of the press, its release included;
      // from the press's point, so the window keeps up with the pointer.
      m_pressed = m_drag_armed = false;
      gtk_window_begin_move_drag(m_window, GDK_BUTTON_PRIMARY, static_cast<gint>(m_press_x),
                                 static_cast<gint>(m_press_y), event->motion.time);
      break;
    }
    default:
      break;
  }
}

void MainWindow::minimize() {
  if (m_window) gtk_window_iconify(m_window);
}

void MainWindow::toggle_maximize() {
  if (!m_window) return;
  if (gtk_window_is_maximized(m_window)) {
    gtk_window_unmaximize(m_window);
  } else if (m_maximizable) {
    gtk_window_maximize(m_window);
  }
}

void MainWindow::unmaximize() {
  if (m_window) gtk_window_unmaximize(m_window);
}

void MainWindow::close() {
  if (m_window) gtk_window_close(m_window);
}

Result<void> MainWindow::set_size(double width, double height) {
  if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1 || width > 100000 || height > 100000) {
    return fail("The window size must be two positive numbers.");
  }
  if (!m_window) return {};
  const int w = std::max(static_cast<int>(std::lround(width)), m_min_width);
  const int h = std::max(static_cast<int>(std::lround(height)), m_min_height);
  // A window that may not be resized keeps the size it is given here, so the
  // default size moves with it.
  gtk_window_set_default_size(m_window, w, h);
  int now_w = 0;
  int now_h = 0;
  gtk_window_get_size(m_window, &now_w, &now_h);
  if (now_w == w && now_h == h) {
    m_resize.reset();
  } else {
    const bool centre = m_resize && m_resize->centre;
    m_resize = Resize{.from_width = now_w, .from_height = now_h, .to_width = w, .to_height = h, .centre = centre};
  }
  gtk_window_resize(m_window, w, h);
  return {};
}

void MainWindow::center() {
  if (!m_window) return;
  if (m_resize) {
    m_resize->centre = true;
    place_centred(m_resize->to_width, m_resize->to_height);
    return;
  }
  int width = 0;
  int height = 0;
  gtk_window_get_size(m_window, &width, &height);
  place_centred(width, height);
}

// The window has a new size from the display: a resize asked for has landed
// (at that size, or at what the window manager allowed).
void MainWindow::size_changed() {
  if (!m_resize || !m_window) return;
  int width = 0;
  int height = 0;
  gtk_window_get_size(m_window, &width, &height);
  if (width == m_resize->from_width && height == m_resize->from_height) return;
  const bool centre = m_resize->centre;
  m_resize.reset();
  if (centre) place_centred(width, height);
}

void MainWindow::place_centred(int width, int height) {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(m_window));
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(m_window));
  GdkMonitor* monitor = native ? gdk_display_get_monitor_at_window(display, native) : nullptr;
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) return;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  gtk_window_move(m_window, area.x + std::max(0, (area.width - width) / 2),
                  area.y + std::max(0, (area.height - height) / 2));
}

void MainWindow::set_resizable(bool resizable) {
  if (!m_window) return;
  gtk_window_set_resizable(m_window, resizable);
  apply_wm_functions();
  update_resize_handles();
}

void MainWindow::set_maximizable(bool maximizable) {
  m_maximizable = maximizable;
  apply_wm_functions();
}

bool MainWindow::is_maximized() const { return m_window && gtk_window_is_maximized(m_window); }

// GTK has no "maximizable" switch; the window manager learns it from the
// functions the window offers.
void MainWindow::apply_wm_functions() {
  GdkWindow* native = m_window ? gtk_widget_get_window(GTK_WIDGET(m_window)) : nullptr;
  if (!native) return;
  int functions = GDK_FUNC_MOVE | GDK_FUNC_MINIMIZE | GDK_FUNC_CLOSE;
  if (gtk_window_get_resizable(m_window)) functions |= GDK_FUNC_RESIZE;
  if (m_maximizable && gtk_window_get_resizable(m_window)) functions |= GDK_FUNC_MAXIMIZE;
  gdk_window_set_functions(native, static_cast<GdkWMFunction>(functions));
}

// Only a frameless window that may be resized and fills no fixed area of the
// screen (maximized, full screen, tiled) has edges to drag.
void MainWindow::update_resize_handles() {
  if (!m_window) return;
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(m_window));
  const GdkWindowState state = native ? gdk_window_get_state(native) : static_cast<GdkWindowState>(0);
  const bool fixed = (state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED)) != 0;
  const bool shown = !gtk_window_get_decorated(m_window) && gtk_window_get_resizable(m_window) && !fixed;
  for (GtkWidget* handle : m_resize_handles) gtk_widget_set_visible(handle, shown);
}

}  // namespace gw::shell
