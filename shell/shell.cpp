#include "shell/shell.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <sys/random.h>
#include <webkit2/webkit2.h>

#include <array>
#include <chrono>
#include <thread>

#include "base/log.h"
#include "command/dispatcher.h"
#include "print/view_print.h"
#include "shell/app_protocol.h"
#include "shell/bridge.h"
#include "shell/bridge_script.h"
#include "shell/dialogs.h"
#include "shell/gobject_ptr.h"
#include "shell/http_client.h"
#include "shell/main_loop.h"
#include "shell/navigation.h"
#include "shell/permissions.h"
#include "shell/process_control.h"
#include "shell/window.h"

namespace gw::shell {
namespace {

// How long the view's print request waits for the page box its page sent.
constexpr auto kPageBoxWait = std::chrono::seconds(2);

std::string random_hex(std::size_t bytes) {
  std::string out;
  std::array<unsigned char, 64> buffer{};
  bytes = std::min(bytes, buffer.size());
  std::size_t got = 0;
  while (got < bytes) {
    const ssize_t n = getrandom(buffer.data() + got, bytes - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < bytes; ++i) {
    out.push_back(kDigits[buffer[i] >> 4]);
    out.push_back(kDigits[buffer[i] & 0xf]);
  }
  return out;
}

}  // namespace

struct Shell::Parts {
  GObjectPtr<WebKitWebContext> context;
  GObjectPtr<WebKitUserContentManager> content;
  std::unique_ptr<AppProtocol> protocol;
  std::unique_ptr<host::Dispatcher> dispatcher;
  std::unique_ptr<HttpClient> http;
  std::unique_ptr<ProcessControl> process;
  std::unique_ptr<Dialogs> dialogs;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<Bridge> bridge;
  // Where the page's frames may go besides the client (the policy's file server).
  std::string file_server;
  // What the page said of its page box with its last print() (nullopt
  // inside: it asked for none), until the view's print request takes it.
  std::optional<std::optional<print::PageBoxRule>> page_box;
  GMainLoop* loop = nullptr;
};

Shell::Shell(ShellOptions options) : m_options(std::move(options)), m_parts(std::make_unique<Parts>()) {
  m_parts->loop = g_main_loop_new(nullptr, FALSE);
}

Shell::~Shell() {
  if (m_parts->dialogs) m_parts->dialogs->shut_down();
  m_parts->bridge.reset();
  m_parts->http.reset();
  m_parts->window.reset();
  // Commands still running finish against a shell without a window.
  m_pool.wait_idle();
  g_main_loop_unref(m_parts->loop);
}

Result<void> Shell::start() {
  Parts& parts = *m_parts;
  if (!m_options.data_dir.empty() || !m_options.cache_dir.empty()) {
    GObjectPtr<WebKitWebsiteDataManager> data(WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                     m_options.data_dir.empty() ? nullptr : m_options.data_dir.c_str(), "base-cache-directory",
                     m_options.cache_dir.empty() ? nullptr : m_options.cache_dir.c_str(), nullptr)));
    parts.context = GObjectPtr<WebKitWebContext>(webkit_web_context_new_with_website_data_manager(data.get()));
  } else {
    parts.context = GObjectPtr<WebKitWebContext>(webkit_web_context_new());
  }
  webkit_web_context_set_cache_model(parts.context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  const CspSources csp = m_options.csp ? *m_options.csp : csp_sources_from_profile();
  parts.file_server = csp.file_server;
  parts.protocol = std::make_unique<AppProtocol>(AppProtocolOptions{
      .assets = m_options.assets.get(),
      .pool = &m_pool,
      .csp = csp,
      .nonces = {},
  });
  parts.protocol->register_on(parts.context.get());

  const std::string token = random_hex(32);
  parts.content = GObjectPtr<WebKitUserContentManager>(webkit_user_content_manager_new());
  const std::string script = bridge_script({
      .token = token,
      .platform = "linux",
      .app_name = m_options.app_name,
      .app_version = m_options.app_version,
  });
  // The client's own documents only: any other document in the top frame
  // would otherwise get the token along with the bridge.
  const char* const allow_list[] = {kAppDocuments, nullptr};
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(parts.content.get(), user_script);
  webkit_user_script_unref(user_script);

  parts.window = std::make_unique<MainWindow>(
      WindowOptions{
          .title = m_options.title,
          .width = m_options.width,
          .height = m_options.height,
          .min_width = m_options.min_width,
          .min_height = m_options.min_height,
          .devtools = m_options.devtools,
      },
      parts.context.get(), parts.content.get());
  GtkWindow* window = parts.window->window();
  WebKitWebView* view = parts.window->view();
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* shell = static_cast<Shell*>(self);
                     // A start while this process winds down waits for its end.
                     if (shell->m_options.instance) shell->m_options.instance->stop_serving();
                     if (shell->m_parts->dialogs) shell->m_parts->dialogs->set_parent(nullptr);
                     g_main_loop_quit(shell->m_parts->loop);
                   }),
                   this);

  parts.dispatcher = std::make_unique<host::Dispatcher>(m_options.commands, m_pool);
  parts.http = std::make_unique<HttpClient>(HttpClientOptions{
      .pool = &m_pool,
      .scope = m_options.http_scope ? *m_options.http_scope : http_scope_from_profile(),
  });
  // Deferred: the request arrives inside a handler of the view being closed.
  parts.process = std::make_unique<ProcessControl>(ProcessControlOptions{
      .program = m_options.restart_program,
      .hand_over =
          [this] {
            if (m_options.instance) m_options.instance->stop_serving();
          },
      .take_back =
          [this] {
            if (m_options.instance) m_options.instance->serve_again();
          },
      .quit = [this] { shell::post_to_main([this] { quit(); }); },
  });
  if (m_options.instance) m_options.instance->serve([this](const std::string& startup_id) { present(startup_id); });
  parts.dialogs = std::make_unique<Dialogs>(window);
  parts.bridge = std::make_unique<Bridge>(BridgeOptions{
      .content = parts.content.get(),
      .dispatcher = parts.dispatcher.get(),
      .app = this,
      .window = parts.window.get(),
      .process = parts.process.get(),
      .http = parts.http.get(),
      .token = token,
      .page_box = [this](std::optional<print::PageBoxRule> box) { m_parts->page_box.emplace(std::move(box)); },
  });

  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* web_view, WebKitLoadEvent event, gpointer self) {
                     if (event != WEBKIT_LOAD_COMMITTED) return;
                     static_cast<Shell*>(self)->m_parts->bridge->page_changed();
                     // Documents without a response (about:blank) never reach
                     // the response rule below; the client takes their place.
                     const char* uri = webkit_web_view_get_uri(web_view);
                     if (!is_app_uri(uri ? uri : "")) {
                       gw::log::warn("the browser view left the client; loading it again");
                       webkit_web_view_load_uri(web_view, kStartUri);
                     }
                   }),
                   this);
  // WebKit does not say which frame a navigation is for, only whether a
  // response is the main frame's document: frames are held to what they may
  // show, and the main frame's document must be the client's.
  g_signal_connect(
      view, "decide-policy",
      G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                     gpointer self) -> gboolean {
        const std::string& file_server = static_cast<Shell*>(self)->m_parts->file_server;
        bool allowed = false;
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
          auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
          WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
          const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
          allowed = uri && frame_may_show(uri, file_server);
        } else if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
          auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
          const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
          allowed = !webkit_response_policy_decision_is_main_frame_main_resource(response) || (uri && is_app_uri(uri));
        }
        if (allowed) return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }),
      this);
  // WebKit denies what no handler answers; the handler answers every request
  // itself so that nothing depends on that default.
  g_signal_connect(view, "permission-request",
                   G_CALLBACK(+[](WebKitWebView* web_view, WebKitPermissionRequest* request, gpointer) -> gboolean {
                     auto kind = PermissionKind::other;
                     if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
                       auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
                       const bool video = webkit_user_media_permission_is_for_video_device(media);
                       const bool audio = webkit_user_media_permission_is_for_audio_device(media);
                       kind = video && audio ? PermissionKind::camera_with_sound
                              : video        ? PermissionKind::camera
                              : audio        ? PermissionKind::microphone
                                             : PermissionKind::other;
                     }
                     const char* uri = webkit_web_view_get_uri(web_view);
                     if (answer_permission(kind, uri ? uri : "") == PermissionAnswer::allow) {
                       webkit_permission_request_allow(request);
                     } else {
                       webkit_permission_request_deny(request);
                     }
                     return TRUE;
                   }),
                   nullptr);
  // The page's own print() opens WebKit's print dialog; it starts on the
  // sheet the page asked for, as the host's own prints do, so marks land
  // where the page put them. The page sends its page box before it asks to
  // print, but WebKit may hand the two over in the other order; the page
  // waits in print() meanwhile, so the request waits for the page box here,
  // briefly (a frame without the bridge sends none).
  g_signal_connect(view, "print",
                   G_CALLBACK(+[](WebKitWebView* web_view, WebKitPrintOperation* operation, gpointer self) -> gboolean {
                     auto& box = static_cast<Shell*>(self)->m_parts->page_box;
                     const auto until = std::chrono::steady_clock::now() + kPageBoxWait;
                     while (!box && std::chrono::steady_clock::now() < until) {
                       if (!g_main_context_iteration(nullptr, FALSE)) {
                         std::this_thread::sleep_for(std::chrono::milliseconds(1));
                       }
                     }
                     if (box && *box) print::set_up_view_print(operation, web_view, **box);
                     box.reset();
                     return FALSE;  // WebKit shows its dialog with these settings
                   }),
                   this);
  // A crashed web process leaves an empty view; starting the client again is
  // the only way back for the user.
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView* web_view, WebKitWebProcessTerminationReason reason, gpointer) {
                     if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
                     gw::log::warn("the browser view's web process ended; loading the client again");
                     webkit_web_view_load_uri(web_view, kStartUri);
                   }),
                   nullptr);

  parts.window->load(kStartUri);
  m_options.assets->setup();
  if (m_options.setup) return m_options.setup(*this);
  return {};
}

void Shell::present(const std::string& startup_id) {
  MainWindow* window = main_window();
  if (!window) return;
  // The desktop's id carries the time of the user's start, which lets the
  // window take the focus and ends the desktop's start-up feedback.
  if (!startup_id.empty()) gtk_window_set_startup_id(window->window(), startup_id.c_str());
  guint32 time = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
  // Without an id, "now" is the time of the user's start: GTK's default, the
  // window's last user input, may be older than other windows' and be refused.
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window->window()));
  if (startup_id.empty() && native && GDK_IS_X11_WINDOW(native)) time = gdk_x11_get_server_time(native);
#endif
  gtk_window_present_with_time(window->window(), time);
}

void Shell::run() {
  if (main_window()) g_main_loop_run(m_parts->loop);
}

void Shell::quit() {
  if (m_parts->window && m_parts->window->exists()) {
    gtk_widget_destroy(GTK_WIDGET(m_parts->window->window()));
  } else {
    g_main_loop_quit(m_parts->loop);
  }
}

MainWindow* Shell::main_window() {
  return m_parts->window && m_parts->window->exists() ? m_parts->window.get() : nullptr;
}

void Shell::post_to_main(Task<void()> work) { shell::post_to_main(std::move(work)); }

void* Shell::native_window() { return main_window() ? main_window()->window() : nullptr; }

void* Shell::native_web_view() { return main_window() ? main_window()->view() : nullptr; }

std::optional<std::string> Shell::pick_folder(const host::FolderDialog& dialog) {
  return m_parts->dialogs ? m_parts->dialogs->pick_folder(dialog) : std::nullopt;
}

std::optional<std::string> Shell::save_file(const host::SaveDialog& dialog) {
  return m_parts->dialogs ? m_parts->dialogs->save_file(dialog) : std::nullopt;
}

}  // namespace gw::shell
