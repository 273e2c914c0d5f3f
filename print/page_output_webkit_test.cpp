// print_page and print_pdf against a real WebKitGTK view under a display: the
// test plays the desktop shell (main loop, web view, save dialog) and runs the
// command bodies on a worker, as the bridge does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "command/app.h"
#include "print/commands.h"
#include "print/page_output.h"
#include "print/spooler.h"
#include "print/testing/cupsd.h"
#include "print/testing/offscreen_shell.h"
#include "shell/testing/program_output.h"

namespace gw::print {
namespace {

using host::Json;
using testing::PrivateCupsd;
using namespace std::chrono_literals;

constexpr const char* kPage = R"(<!doctype html><html><head><title>Results</title>
<style>html, body { margin: 0; padding: 0; } p { font: 14px sans-serif; margin: 0; }</style></head>
<body><p>Gradewise marked papers for 7B</p></body></html>)";

class TestShell final : public testing::OffscreenShell {
 public:
  // Runs a command body on a worker while this thread drives the main loop.
  host::CommandResult run(host::CommandBody body, Json args, std::stop_token abandoned = {}) {
    std::optional<host::CommandResult> result;
    std::atomic<bool> done = false;
    std::thread worker([&] {
      host::Args call_args(std::move(args), {});
      host::Context context{.app = this, .abandoned = abandoned};
      result.emplace(body(call_args, context));
      done = true;
    });
    spin_until([&] { return done.load(); }, 120s);
    worker.join();
    return std::move(*result);
  }

  std::optional<std::string> save_file(const host::SaveDialog& dialog) override {
    asked = dialog;
    return answer;
  }

  std::optional<host::SaveDialog> asked;
  std::optional<std::string> answer;
};

Json job(Json printer, std::array<double, 4> margins = {20, 14, 16, 30}) {
  return {{"printer", printer}, {"copies", 0},        {"landscape", false},
          {"margins", margins}, {"grayscale", false}, {"title", "Marked Papers — 7B"}};
}

using gw::shell::page_test::output_of;

class PageOutput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The web process sandbox and GPU compositing do not run as root under
    // Xvfb; this belongs to the test, never to the product.
    setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 0);
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    auto cupsd = PrivateCupsd::start();
    ASSERT_TRUE(cupsd) << cupsd.message();
    s_cupsd = std::move(*cupsd);
    // Jobs are held so the test can see them in the queue.
    for (const auto& argv : std::vector<std::vector<std::string>>{
             {"lpadmin", "-p", "office", "-v", "file:/dev/null", "-E", "-o", "job-hold-until-default=indefinite"},
             {"lpadmin", "-d", "office"}}) {
      auto done = s_cupsd->admin(argv);
      ASSERT_TRUE(done) << done.message();
    }
    // GTK's print backends and the spooler layer both find the scheduler here.
    setenv("CUPS_SERVER", s_cupsd->server().c_str(), 1);
    setenv("HOME", (s_cupsd->dir() / "home").c_str(), 1);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display";
    s_shell = new TestShell();
    ASSERT_TRUE(s_shell->load_html(kPage));
  }
  static void TearDownTestSuite() {
    delete s_shell;
    s_shell = nullptr;
    s_cupsd.reset();
  }
  void SetUp() override {
    // A set-up failure is reported above; each test fails rather than being
    // skipped, so a broken set-up can never pass unnoticed.
    if (!s_shell) GTEST_FAIL() << "the test browser view did not start";
    m_out = s_cupsd->dir() / "out";
  }

  static inline std::unique_ptr<PrivateCupsd> s_cupsd;
  static inline TestShell* s_shell = nullptr;
  std::filesystem::path m_out;
};

TEST_F(PageOutput, SavesAnA4PdfWithThePageTextInsideTheMargins) {
  s_shell->answer = (m_out / "Marked Papers - 7B.txt").string();
  auto saved = s_shell->run(print_pdf, {{"job", job(nullptr)}, {"fileName", "Marked Papers - 7B.pdf"}});
  ASSERT_TRUE(saved) << saved.message();
  const auto path = (m_out / "Marked Papers - 7B.pdf").string();
  EXPECT_EQ(*saved, path);
  ASSERT_TRUE(s_shell->asked);
  EXPECT_EQ(s_shell->asked->title, "Save as PDF");
  EXPECT_EQ(s_shell->asked->filter_name, "PDF");
  EXPECT_EQ(s_shell->asked->filter_pattern, "*.pdf");
  EXPECT_EQ(s_shell->asked->suggested_name, "Marked Papers - 7B.pdf");

  EXPECT_THAT(output_of("pdfinfo '" + path + "'"),
              ::testing::ContainsRegex("Page size: +59[45][.0-9]* x 84[12][.0-9]* pts"));
  EXPECT_THAT(output_of("pdftotext '" + path + "' -"), ::testing::HasSubstr("Gradewise marked papers for 7B"));

  // The first word sits at the top-left corner of the printable area:
  // 30 mm (85 pt) from the left and 20 mm (57 pt) from the top.
  std::istringstream bbox(output_of("pdftotext -bbox '" + path + "' -"));
  std::string line;
  double x = -1, y = -1;
  while (std::getline(bbox, line)) {
    if (line.find(">Gradewise<") != std::string::npos) {
      std::sscanf(line.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\"", &x, &y);
      break;
    }
  }
  EXPECT_NEAR(x, 30 / 25.4 * 72, 4);
  EXPECT_NEAR(y, 20 / 25.4 * 72, 6);
}

TEST_F(PageOutput, LandscapeTurnsTheA4PageAndKeepsItsContent) {
  s_shell->answer = (m_out / "Class Insights").string();
  auto landscape = job(nullptr);
  landscape["landscape"] = true;
  auto saved = s_shell->run(print_pdf, {{"job", landscape}, {"fileName", "Class Insights.pdf"}});
  ASSERT_TRUE(saved) << saved.message();
  EXPECT_EQ(*saved, (m_out / "Class Insights.pdf").string());
  EXPECT_THAT(output_of("pdfinfo '" + saved->get<std::string>() + "'"),
              ::testing::ContainsRegex("Page size: +84[12][.0-9]* x 59[45][.0-9]* pts"));
  EXPECT_THAT(output_of("pdftotext '" + saved->get<std::string>() + "' -"),
              ::testing::HasSubstr("Gradewise marked papers for 7B"));
}

// The page sets its own page box for print, as the client's print root does;
// with the job's landscape setting both must agree on one turned A4 page.
TEST_F(PageOutput, LandscapePageWithItsOwnPageBoxKeepsItsContent) {
  ASSERT_TRUE(s_shell->load_html(R"(<!doctype html><html><head><title>Results</title>
<style>@page { size: A4 landscape; margin: 12mm 12mm 12mm 12mm; } html, body { margin: 0; }
p { font: 14px sans-serif; margin: 0; }</style></head>
<body><p>Gradewise assessment results for 7B</p></body></html>)"));
  s_shell->answer = (m_out / "Results table.pdf").string();
  auto landscape = job(nullptr, {12, 12, 12, 12});
  landscape["landscape"] = true;
  auto saved = s_shell->run(print_pdf, {{"job", landscape}, {"fileName", "Results table.pdf"}});
  ASSERT_TRUE(s_shell->load_html(kPage));
  ASSERT_TRUE(saved) << saved.message();
  const auto path = saved->get<std::string>();
  EXPECT_THAT(output_of("pdfinfo '" + path + "'"),
              ::testing::ContainsRegex("Page size: +84[12][.0-9]* x 59[45][.0-9]* pts"));
  EXPECT_THAT(output_of("pdfinfo '" + path + "'"), ::testing::ContainsRegex("Pages: +1\n"));
  EXPECT_THAT(output_of("pdftotext '" + path + "' -"), ::testing::HasSubstr("Gradewise assessment results for 7B"));
}

TEST_F(PageOutput, CancelledSaveDialogAnswersNullAndWritesNothing) {
  s_shell->answer = std::nullopt;
  const auto before = std::distance(std::filesystem::directory_iterator(m_out), {});
  auto saved = s_shell->run(print_pdf, {{"job", job(nullptr)}, {"fileName", "Results.pdf"}});
  ASSERT_TRUE(saved) << saved.message();
  EXPECT_TRUE(saved->is_null());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_out), {}), before);
}

TEST_F(PageOutput, PrintsToTheNamedAndTheDefaultPrinter) {
  auto before = output_of("lpstat -o office | wc -l");
  for (Json printer : {Json("office"), Json(nullptr)}) {
    auto printed = s_shell->run(print_page, {{"job", job(printer)}, {"dialog", false}});
    ASSERT_TRUE(printed) << printed.message();
    EXPECT_TRUE(printed->is_null());
  }
  EXPECT_EQ(std::stoi(output_of("lpstat -o office | wc -l")), std::stoi(before) + 2);
}

// The page finds its job in the printer's queue by the page title it carried,
// the name the Windows spooler gives a browser view's print.
TEST_F(PageOutput, NamesTheQueuedJobAfterThePageTitle) {
  auto spooler = make_system_spooler();
  for (Json printer : {Json("office"), Json(nullptr)}) {
    auto printed = s_shell->run(print_page, {{"job", job(printer)}, {"dialog", false}});
    ASSERT_TRUE(printed) << printed.message();
    auto queue = spooler->open("office");
    ASSERT_TRUE(queue) << queue.message();
    auto jobs = (*queue)->jobs();
    ASSERT_TRUE(jobs) << jobs.message();
    ASSERT_FALSE(jobs->empty());
    const auto newest = std::ranges::max(*jobs, {}, &JobRecord::id);
    EXPECT_EQ(newest.document, "Results");
    EXPECT_EQ(newest.ownership, JobOwnership::CurrentUser);
  }
}

// A call abandoned with the window (its page gone) stops waiting for the
// print and leaves nothing to print behind: the process can end at once, and
// no page comes out of a print the user never saw succeed.
TEST_F(PageOutput, AnAbandonedPrintEndsAndPrintsNothing) {
  const auto before = std::stoi(output_of("lpstat -o office | wc -l"));
  std::stop_source call;
  call.request_stop();
  auto printed = s_shell->run(print_page, {{"job", job("office")}, {"dialog", false}}, call.get_token());
  ASSERT_FALSE(printed);
  EXPECT_EQ(printed.message(), kStoppedEarly);
  // Whatever the command handed to the main loop has run by now.
  testing::OffscreenShell::spin_until([] { return !g_main_context_pending(nullptr); }, 10s);
  EXPECT_EQ(std::stoi(output_of("lpstat -o office | wc -l")), before);
}

TEST_F(PageOutput, ReportsAMissingPrinterAndTheDialogTarget) {
  auto missing = s_shell->run(print_page, {{"job", job("nowhere")}, {"dialog", false}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.message(), kPrinterUnavailable);

  auto dialog = s_shell->run(print_page, {{"job", job("office")}, {"dialog", true}});
  ASSERT_FALSE(dialog);
  EXPECT_EQ(dialog.message(), kDialogOnPage);
}

}  // namespace
}  // namespace gw::print
