// The print benchmark's WebKitGTK side, started by bench/web/print.mjs with
// the address of the bundled benchmark page: the page places either the
// marks of 30 pupils' 4-page papers or 120 blank A4 sheets in the print
// panel's print root, and each is printed to a PDF file through the host's
// own print sequence (gw::print::print_current_page), as print_pdf does.
//   gradewise-bench-print <page address> <runs> <output folder>
// Prints the medians and, last, the ratio marks/blank.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "command/app.h"
#include "print/page_output.h"
#include "print/testing/offscreen_shell.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The shell with the calls the benchmark makes into its page.
class BenchShell final : public gw::print::testing::OffscreenShell {
 public:
  BenchShell() : OffscreenShell(1280, 900) {}

  // Runs an async function body in the page and answers its result as text.
  std::optional<std::string> call(const char* body) {
    struct Call {
      bool done = false;
      std::optional<std::string> value;
    } call;
    webkit_web_view_call_async_javascript_function(
        view(), body, -1, nullptr, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
          auto* c = static_cast<Call*>(data);
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
          if (value) {
            gchar* text = jsc_value_to_string(value);
            c->value = text;
            g_free(text);
            g_object_unref(value);
          } else {
            std::fprintf(stderr, "page: %s\n", error->message);
            g_error_free(error);
          }
          c->done = true;
        },
        &call);
    spin_until([&] { return call.done; }, 120s);
    return call.value;
  }

  // Prints the page into `path` through the host's print sequence, run from
  // a worker as the bridge runs commands, while this thread drives the loop.
  bool print(const std::string& path) {
    std::atomic<bool> done = false;
    bool printed = false;
    std::thread worker([&] {
      const gw::print::PrintJob job{.margins_mm = {0, 0, 0, 0}, .title = "Marked Papers"};
      printed = static_cast<bool>(gw::print::print_current_page(
          *this, gw::print::print_settings(job), {.kind = gw::print::TargetKind::Pdf, .pdf_path = path}, {}));
      done = true;
    });
    spin_until([&] { return done.load(); }, 300s);
    worker.join();
    return printed;
  }
};

double median(std::vector<double> xs) {
  std::sort(xs.begin(), xs.end());
  return xs[xs.size() / 2];
}

int pages_of(const std::string& path) {
  std::string command = "pdfinfo '" + path + "' 2>/dev/null";
  int pages = -1;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char line[512];
    while (fgets(line, sizeof line, pipe)) std::sscanf(line, "Pages: %d", &pages);
    pclose(pipe);
  }
  return pages;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <page address> <runs> <output folder>\n", argv[0]);
    return 2;
  }
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "gradewise-bench-print needs a display\n");
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[2]));
  const std::filesystem::path out = argv[3];
  BenchShell shell;
  if (!shell.load_uri(argv[1]) ||
      !BenchShell::spin_until([&] { return shell.call("return 'PrintBench' in globalThis;") == "true"; }, 60s)) {
    std::fprintf(stderr, "the benchmark page did not start\n");
    return 1;
  }

  // One job: place the sheets, wait for them as a job waits, print them.
  int n = 0;
  auto job = [&](bool marks) -> std::optional<double> {
    const auto path = (out / ("job-" + std::to_string(++n) + ".pdf")).string();
    const auto start = Clock::now();
    auto sheets = shell.call(marks ? "return await PrintBench.place(true);" : "return await PrintBench.place(false);");
    const bool printed = shell.print(path);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    shell.call("PrintBench.clear(); return true;");
    if (sheets != "120" || !printed || pages_of(path) != 120) {
      std::fprintf(stderr, "a job printed %d pages from %s sheets, not 120\n", pages_of(path),
                   sheets ? sheets->c_str() : "no");
      return std::nullopt;
    }
    std::filesystem::remove(path);
    return ms;
  };
  if (!job(true) || !job(false)) return 1;
  std::vector<double> marked, blank;
  // Turn about which goes first, so that neither always follows the other's leftovers.
  for (int i = 0; i < runs; ++i) {
    for (bool marks : i % 2 == 0 ? std::vector{false, true} : std::vector{true, false}) {
      auto ms = job(marks);
      if (!ms) return 1;
      (marks ? marked : blank).push_back(*ms);
    }
  }
  std::printf("WebKitGTK, through the host's print sequence into a PDF file:\n");
  std::printf("laid out and printed: median %.0f ms over %d runs (baseline 120 blank A4 sheets %.0f ms)\n",
              median(marked), runs, median(blank));
  std::printf("ratio marks/blank: %.2f\n", median(marked) / median(blank));
  return 0;
}
