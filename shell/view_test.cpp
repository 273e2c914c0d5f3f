// The shell in this process with a real browser view (needs a display): the
// ordering of channel messages against the answer, what the app protocol's
// pages may reach on loopback, and window operations read back from GTK.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "shell/dialogs.h"
#include "shell/shell.h"
#include "shell/testing/page_view.h"
#include "shell/testing/program_output.h"
#include "shell/testing/shell_suite.h"
#include "shell/window.h"

namespace gw::shell {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;
using page_test::spin_until;

const std::string kHostile = "\"</script><script>alert(1)</script>\u2028'";

host::CommandResult test_stream(const host::Args& args, host::Context&) {
  auto channel = args.channel("onEvent");
  const int count = args.json("count").get<int>();
  for (int i = 0; i < count; ++i) channel->send(Json{{"text", kHostile}, {"i", i}});
  return Json(count);
}

// Set by test_wait_abandoned once its call was abandoned.
std::atomic<bool> g_abandoned{false};

// Waits (at most 20 s) for its call to be abandoned.
host::CommandResult test_wait_abandoned(const host::Args&, host::Context& context) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!context.abandoned.stop_requested() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  g_abandoned = context.abandoned.stop_requested();
  return Json(nullptr);
}

const host::CommandSpec kCommands[] = {
    {"test_stream", {{"count", host::ArgType::Number}, {"onEvent", host::ArgType::Channel}}, test_stream},
    {"test_wait_abandoned", {}, test_wait_abandoned},
};

// Answers one request on a loopback port with permissive CORS headers and
// remembers the Origin the page sent.
class LoopbackServer {
 public:
  LoopbackServer() {
    m_socket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    listen(m_socket, 4);
    m_thread = std::thread([this] {
      const int client = accept(m_socket, nullptr, nullptr);
      if (client < 0) return;
      char buffer[4096];
      const ssize_t n = read(client, buffer, sizeof(buffer) - 1);
      std::string request(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
      auto at = request.find("\r\nOrigin: ");
      if (at != std::string::npos) m_origin = request.substr(at + 10, request.find("\r\n", at + 2) - at - 10);
      const std::string response =
          "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nAccess-Control-Allow-Origin: *\r\nContent-Length: "
          "4\r\nConnection: close\r\n\r\npong";
      (void)!write(client, response.data(), response.size());
      close(client);
    });
  }
  ~LoopbackServer() {
    shutdown(m_socket, SHUT_RDWR);
    close(m_socket);
    m_thread.join();
  }
  [[nodiscard]] int port() const { return m_port; }
  [[nodiscard]] std::string origin() const { return m_origin; }

 private:
  int m_socket = -1;
  int m_port = 0;
  std::string m_origin;
  std::thread m_thread;
};

class ViewTest : public page_test::ShellSuite<ViewTest> {
 protected:
  static void SetUpTestSuite() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return;
    const std::string& folder = storage("shell_view_test-XXXXXX");
    // The user's folders as the desktop names them, read once by GLib: the
    // documents folder is this test's own.
    std::filesystem::create_directories(folder + "/config");
    std::filesystem::create_directories(folder + "/Documents");
    std::ofstream(folder + "/config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << folder << "/Documents\"\n";
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    if (!gtk_init_check(nullptr, nullptr)) return;
    s_server = std::make_unique<LoopbackServer>();
    CspSources csp{};
    csp.api_origin = "http://127.0.0.1:" + std::to_string(s_server->port());
    ShellOptions options{
        .title = "Gradewise",
        .app_name = "Gradewise",
        .app_version = "0.0.41",
        .width = 1100,
        .height = 720,
        .min_width = 800,
        .min_height = 600,
        .devtools = false,
        .csp = csp,
        .assets = std::make_unique<page_test::OnePageSource>("view test"),
        .commands = kCommands,
        .setup = {},
    };
    if (!start_shell("shell_view_test-XXXXXX", std::move(options))) return;
    wait_for(page_test::kBridgeReady);
  }
  static void TearDownTestSuite() {
    ShellSuite::TearDownTestSuite();
    s_server.reset();
  }

  static inline std::unique_ptr<LoopbackServer> s_server;
};

TEST_F(ViewTest, ChannelMessagesArriveInOrderBeforeTheAnswer) {
  eval(R"((() => {
    window.events = [];
    const channel = new __GRADEWISE__.Channel();
    channel.onmessage = (message) => events.push(message);
    __GRADEWISE__.invoke('test_stream', { count: 500, onEvent: channel })
      .then((answer) => events.push({ answer }), (error) => events.push({ error }));
    return true;
  })())");
  ASSERT_TRUE(wait_for("events.some((e) => 'answer' in e || 'error' in e)"));
  const Json events = eval("events");
  ASSERT_EQ(events.size(), 501u) << events.dump().substr(0, 400);
  // A message's fields reach the page in the order the command set them.
  EXPECT_EQ(eval("Object.keys(events[0]).join()"), "text,i");
  for (int i = 0; i < 500; ++i) {
    ASSERT_EQ(events[static_cast<std::size_t>(i)], (Json{{"text", kHostile}, {"i", i}})) << i;
  }
  EXPECT_EQ(events.back(), (Json{{"answer", 500}}));
}

TEST_F(ViewTest, PageReachesLoopbackHttpWithCors) {
  const std::string url = "http://127.0.0.1:" + std::to_string(s_server->port()) + "/ping";
  eval("(window.fetched = null, fetch('" + url +
       "').then((r) => r.text()).then((t) => { fetched = t; }, (e) => { fetched = 'failed: ' + e; }), true)");
  ASSERT_TRUE(wait_for("fetched !== null"));
  EXPECT_EQ(eval("fetched"), Json("pong"));
  EXPECT_EQ(s_server->origin(), "gradewise://app");
}

// A page that reloads while a command runs can no longer take its answer:
// the command is told, so it can end what it started (a scan's programs).
TEST_F(ViewTest, ReloadingThePageAbandonsItsRunningCalls) {
  g_abandoned = false;
  eval("(__GRADEWISE__.invoke('test_wait_abandoned', {}), true)");
  spin_until([] { return false; }, 200ms);
  EXPECT_FALSE(g_abandoned);
  webkit_web_view_reload(view());
  EXPECT_TRUE(spin_until([] { return g_abandoned.load(); }, 15s));
  ASSERT_TRUE(wait_for("document.readyState === 'complete' && !!window.__GRADEWISE__"));
}

// The photo dialog's live camera, with WebKit's mock devices standing in for
// a camera: the client gets video, and never sound.
TEST_F(ViewTest, TheClientGetsTheCameraButNotTheMicrophone) {
  webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(view()), TRUE);
  eval(R"((window.media = {}, ['video', 'audio'].forEach((kind) =>
      navigator.mediaDevices.getUserMedia({ [kind]: true }).then(
        (stream) => { stream.getTracks().forEach((track) => track.stop()); media[kind] = 'granted'; },
        (error) => { media[kind] = error.name; })), true))");
  ASSERT_TRUE(wait_for("Object.keys(media).length === 2"));
  EXPECT_EQ(eval("media.video"), Json("granted"));
  EXPECT_EQ(eval("media.audio"), Json("NotAllowedError"));
}

TEST_F(ViewTest, ThePageCannotLeaveTheApp) {
  const std::vector<std::string> elsewhere = {"file:///etc/hostname", "https://example.invalid/", "gradewise://other/"};
  for (const auto& uri : elsewhere) {
    eval("(location.href = '" + uri + "', true)");
    spin_until([] { return false; }, 300ms);
    EXPECT_EQ(std::string(webkit_web_view_get_uri(view())), "gradewise://app/") << uri;
    EXPECT_EQ(eval("location.href"), Json("gradewise://app/")) << uri;
  }
}

TEST_F(ViewTest, TimersKeepTheirPaceWhileTheWindowIsHidden) {
  GtkWidget* window = GTK_WIDGET(s_shell->main_window()->window());
  gtk_widget_hide(window);
  ASSERT_TRUE(wait_for("document.visibilityState === 'hidden'"));
  // WebKit's throttling of hidden pages sets in with a delay.
  spin_until([] { return false; }, 1s);
  eval("(window.ticks = 0, window.ticker = setInterval(() => ticks++, 20), true)");
  spin_until([] { return false; }, 2s);
  const int ticks = eval("(clearInterval(ticker), ticks)").get<int>();
  gtk_widget_show(window);
  ASSERT_TRUE(wait_for("document.visibilityState === 'visible'"));
  // 100 ticks are due; a throttled hidden page manages about 2.
  EXPECT_GT(ticks, 40);
}

TEST_F(ViewTest, WindowOperationsFromThePage) {
  MainWindow* window = s_shell->main_window();
  auto size = [&] {
    int width = 0;
    int height = 0;
    gtk_window_get_size(window->window(), &width, &height);
    return std::pair(width, height);
  };
  const std::vector<std::tuple<std::string, Json>> refused = {
      {"__GRADEWISE__.window.setSize(-1, 600)", "The window size must be two positive numbers."},
      {"__GRADEWISE__.window.setResizable('yes')", "The window operation setResizable needs true or false."},
  };
  for (const auto& [call, message] : refused) {
    eval("(window.refusal = null, " + call + ".then(() => { refusal = 'resolved'; }, (e) => { refusal = e; }), true)");
    ASSERT_TRUE(wait_for("refusal !== null")) << call;
    EXPECT_EQ(eval("refusal"), message) << call;
  }

  eval(
      "(window.sized = false, __GRADEWISE__.window.setResizable(false)"
      ".then(() => __GRADEWISE__.window.setSize(960, 640)).then(() => { sized = true; }), true)");
  ASSERT_TRUE(wait_for("sized"));
  EXPECT_TRUE(spin_until([&] { return size() == std::pair(960, 640); }, 5s)) << size().first << "x" << size().second;
  EXPECT_FALSE(gtk_window_get_resizable(window->window()));

  eval(
      "(window.sized = false, __GRADEWISE__.window.setResizable(true)"
      ".then(() => __GRADEWISE__.window.setSize(100, 100)).then(() => { sized = true; }), true)");
  ASSERT_TRUE(wait_for("sized"));
  EXPECT_TRUE(spin_until([&] { return size() == std::pair(800, 600); }, 5s)) << size().first << "x" << size().second;

  // As after sign-in: the window grows, then is centred at its new size,
  // although the resize is still on its way to the display when the centre
  // is asked for.
  eval(
      "(window.sized = false, __GRADEWISE__.window.setSize(1100, 720)"
      ".then(() => __GRADEWISE__.window.center()).then(() => { sized = true; }), true)");
  ASSERT_TRUE(wait_for("sized"));
  auto place = [&] {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window->window()));
    GdkRectangle area{};
    gdk_monitor_get_workarea(
        gdk_display_get_monitor_at_window(display, gtk_widget_get_window(GTK_WIDGET(window->window()))), &area);
    int x = 0;
    int y = 0;
    gtk_window_get_position(window->window(), &x, &y);
    return std::tuple(x - area.x, y - area.y, area.width, area.height);
  };
  const bool centred = spin_until(
      [&] {
        const auto [x, y, width, height] = place();
        return size() == std::pair(1100, 720) && x == (width - 1100) / 2 && y == (height - 720) / 2;
      },
      5s);
  const auto [x, y, width, height] = place();
  EXPECT_TRUE(centred) << size().first << "x" << size().second << " at " << x << "," << y << " in " << width << "x"
                       << height;
}

// Answers the file dialog the shell opened (GTK's own dialog stands in for a
// portal here) as a user would: in `folder`, with accept or cancel.
template <class Spin>
bool answer_file_dialog(const std::string& folder, int response, Spin spin) {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* dialog = nullptr;
  for (GList* item = windows; item; item = item->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
      dialog = GTK_WIDGET(item->data);
    }
  }
  g_list_free(windows);
  if (!dialog) return false;
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder.c_str());
  // GTK loads the folder in the background; answer once it is shown.
  spin();
  gtk_dialog_response(GTK_DIALOG(dialog), response);
  return true;
}

TEST_F(ViewTest, DialogsAnswerWorkerThreads) {
  const std::string folder = s_storage->path();
  struct Case {
    bool save;
    int response;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {false, GTK_RESPONSE_ACCEPT, folder},
      {false, GTK_RESPONSE_CANCEL, std::nullopt},
      {true, GTK_RESPONSE_ACCEPT, folder + "/marks.pdf"},
      {true, GTK_RESPONSE_CANCEL, std::nullopt},
  };
  for (const auto& c : cases) {
    std::atomic<bool> done = false;
    std::optional<std::string> chosen;
    std::thread worker([&] {
      chosen = c.save ? s_shell->save_file({.title = "Save marks",
                                            .filter_name = "PDF",
                                            .filter_pattern = "*.pdf",
                                            .suggested_name = "marks.pdf"})
                      : s_shell->pick_folder({.title = "Scan folder"});
      done = true;
    });
    const bool answered = spin_until(
        [&] { return answer_file_dialog(folder, c.response, [] { spin_until([] { return false; }, 300ms); }); }, 10s);
    spin_until([&] { return done.load(); }, 10s);
    worker.join();
    ASSERT_TRUE(answered) << "no dialog opened; the call answered " << chosen.value_or("nothing");
    EXPECT_EQ(chosen, c.expected) << (c.save ? "save" : "folder") << " " << c.response;
  }
}

// Where a save dialog opens: the user's documents folder at first, not the
// program's working folder, then the folder last saved into; a cancelled
// dialog changes nothing.
TEST_F(ViewTest, TheSaveDialogOpensInDocumentsThenTheLastFolderSavedInto) {
  const std::string documents = s_storage->path() + "/Documents";
  const std::string marks = s_storage->path() + "/marks";
  std::filesystem::create_directories(marks);
  Dialogs dialogs(nullptr);
  struct Case {
    std::string opens_in;
    int response;  // given in `marks`
  };
  const Case cases[] = {
      {documents, GTK_RESPONSE_ACCEPT},
      {marks, GTK_RESPONSE_CANCEL},
      {marks, GTK_RESPONSE_ACCEPT},
  };
  for (const auto& c : cases) {
    std::atomic<bool> done = false;
    std::thread worker([&] {
      (void)dialogs.save_file(
          {.title = "Save as PDF", .filter_name = "PDF", .filter_pattern = "*.pdf", .suggested_name = "marks.pdf"});
      done = true;
    });
    std::string opened_in;
    const bool answered = spin_until(
        [&] {
          GList* windows = gtk_window_list_toplevels();
          for (GList* item = windows; item; item = item->next) {
            if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
              if (gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(item->data))) {
                opened_in = folder;
                g_free(folder);
              }
            }
          }
          g_list_free(windows);
          return !opened_in.empty() &&
                 answer_file_dialog(marks, c.response, [] { spin_until([] { return false; }, 300ms); });
        },
        10s);
    spin_until([&] { return done.load(); }, 10s);
    worker.join();
    ASSERT_TRUE(answered) << "no save dialog opened";
    EXPECT_EQ(opened_in, c.opens_in);
  }
}

}  // namespace
}  // namespace gw::shell

namespace gw::shell {
namespace {

using page_test::output_of;

GtkPrintUnixDialog* shown_print_dialog() {
  GList* windows = gtk_window_list_toplevels();
  GtkPrintUnixDialog* dialog = nullptr;
  for (GList* item = windows; item; item = item->next) {
    if (GTK_IS_PRINT_UNIX_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
      dialog = GTK_PRINT_UNIX_DIALOG(item->data);
    }
  }
  g_list_free(windows);
  return dialog;
}

// Answers the view's print dialog once it shows, as a user would: asks for
// the file printer and a PDF at `path`, and prints once that printer is
// chosen. A dialog that never offers it is cancelled after 30 s, so that
// WebKit's loop ends and the test fails instead of hanging.
struct PrintDialogAnswer {
  std::string path;
  bool asked = false;
  bool answered = false;
  std::chrono::steady_clock::time_point shown{};

  static gboolean poll(gpointer self) {
    auto& answer = *static_cast<PrintDialogAnswer*>(self);
    if (answer.answered) return G_SOURCE_CONTINUE;
    GtkPrintUnixDialog* dialog = shown_print_dialog();
    if (!dialog) return G_SOURCE_CONTINUE;
    if (answer.shown == std::chrono::steady_clock::time_point{}) answer.shown = std::chrono::steady_clock::now();
    if (std::chrono::steady_clock::now() - answer.shown > 30s) {
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
      return G_SOURCE_CONTINUE;
    }
    if (!answer.asked) {
      GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(dialog);
      gtk_print_settings_set_printer(settings, g_dgettext("gtk30", "Print to File"));
      gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
      gchar* uri = g_filename_to_uri(answer.path.c_str(), nullptr, nullptr);
      gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
      g_free(uri);
      gtk_print_unix_dialog_set_settings(dialog, settings);
      g_object_unref(settings);
      answer.asked = true;
    }
    GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(dialog);
    if (!printer || !gtk_printer_is_virtual(printer)) return G_SOURCE_CONTINUE;
    answer.answered = true;
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    return G_SOURCE_CONTINUE;
  }
};

bool pdf_complete(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), {});
  return text.size() > 5 && text.rfind("%%EOF") != std::string::npos && text.rfind("%%EOF") + 10 > text.size();
}

// The page's own print() (the print panel's system dialog) prints on the
// sheet of the page's @page rule: A4 in its orientation, its margins, full
// size. WebKit's dialog would otherwise keep GTK's default sheet and margins
// and shrink the page to fit them, moving every mark printed on a pupil's
// paper.
TEST_F(ViewTest, ThePagesOwnPrintDialogPrintsOnItsPageBox) {
  struct Case {
    const char* rule;
    const char* file;
    const char* page_size;  // pdfinfo's points, whole
    double left_mm;
    double top_mm;
  };
  const Case cases[] = {
      {"@page { size: A4 portrait; margin: 0mm 0mm 0mm 0mm; }", "sheet.pdf", "595 x 842", 0, 0},
      {"@page { size: A4 landscape; margin: 12mm 12mm 12mm 20mm; }", "table.pdf", "842 x 595", 20, 12},
  };
  for (const auto& c : cases) {
    const std::string path = s_storage->path() + "/" + c.file;
    // WebKit runs its dialog in a loop of its own, which may start inside
    // any spin of this test's: the dialog is answered from a source of the
    // main loop, set up before the page prints.
    PrintDialogAnswer answer{.path = path};
    const guint source = g_timeout_add(20, PrintDialogAnswer::poll, &answer);
    eval(std::string("(document.head.querySelectorAll('style').forEach((s) => s.remove()),"
                     "document.head.insertAdjacentHTML('beforeend', ") +
         Json(std::string("<style>") + c.rule +
              " html, body { margin: 0; padding: 0; } p { font: 14px sans-serif; margin: 0; }</style>")
             .dump() +
         "), document.body.innerHTML = '<p>Marks</p>', setTimeout(() => print(), 0), true)");
    const bool printed = spin_until([&] { return answer.answered && pdf_complete(path); }, 60s);
    g_source_remove(source);
    ASSERT_TRUE(answer.answered) << "no print dialog with the file printer for " << c.rule;
    ASSERT_TRUE(printed) << "no PDF from the dialog for " << c.rule;

    EXPECT_THAT(output_of("pdfinfo '" + path + "'"),
                ::testing::ContainsRegex(std::string("Page size: +") + c.page_size))
        << c.rule;
    std::istringstream bbox(output_of("pdftotext -bbox '" + path + "' -"));
    std::string line;
    double x = -100, y = -100;
    while (std::getline(bbox, line)) {
      if (line.find(">Marks<") != std::string::npos) {
        std::sscanf(line.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\"", &x, &y);
        break;
      }
    }
    // The word's box starts at the pen, its top a little above the glyphs.
    EXPECT_NEAR(x * 25.4 / 72, c.left_mm, 1.0) << c.rule;
    EXPECT_NEAR(y * 25.4 / 72, c.top_mm, 1.5) << c.rule;
  }
}

}  // namespace
}  // namespace gw::shell
