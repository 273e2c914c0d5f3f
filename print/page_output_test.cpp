#include "print/page_output.h"

#include <gtest/gtest.h>

#include <thread>

namespace gw::print {
namespace {

using namespace std::chrono_literals;

nlohmann::ordered_json job_json() {
  return {{"printer", nullptr},          {"copies", 0},       {"landscape", true},
          {"margins", {14, 14, 16, 14}}, {"grayscale", true}, {"title", "Results — 7B"}};
}

TEST(PrintSettings, FollowTheJob) {
  auto job = read_print_job(job_json(), "print_page");
  ASSERT_TRUE(job) << job.message();
  auto settings = print_settings(*job);

  EXPECT_EQ(settings.orientation, Orientation::Landscape);
  EXPECT_DOUBLE_EQ(settings.page_width_in, 8.26771653543307);
  EXPECT_DOUBLE_EQ(settings.page_height_in, 11.692913385826772);
  const double expected[] = {0.551, 0.551, 0.630, 0.551};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(settings.margins_in[i], expected[i], 0.0005) << i;
  EXPECT_EQ(settings.scale, 1.0);
  EXPECT_TRUE(settings.print_backgrounds);
  EXPECT_FALSE(settings.header_and_footer);
  EXPECT_EQ(settings.copies, 1);
  EXPECT_TRUE(settings.collated);
  EXPECT_EQ(settings.color, ColorMode::Grayscale);
  EXPECT_FALSE(settings.printer);
}

TEST(PrintSettings, NamedPrinterAndCopiesPassThrough) {
  auto json = job_json();
  json["printer"] = "Office";
  json["copies"] = 3;
  json["landscape"] = false;
  json["grayscale"] = false;
  auto settings = print_settings(*read_print_job(json, "print_page"));
  EXPECT_EQ(settings.printer, "Office");
  EXPECT_EQ(settings.copies, 3);
  EXPECT_EQ(settings.orientation, Orientation::Portrait);
  EXPECT_EQ(settings.color, ColorMode::Color);

  json["copies"] = -4;
  EXPECT_EQ(print_settings(*read_print_job(json, "print_page")).copies, 1);
}

// The page's own @page rule, as its style reads it back, sets the view's
// print dialog up: the sheet turns with the size, margins in any absolute
// unit become inches, and what is no absolute length counts as no margin.
TEST(PageBoxSettings, FollowThePagesRule) {
  const struct {
    PageBoxRule rule;
    Orientation orientation;
    std::array<double, 4> margins_mm;
  } cases[] = {
      {{"A4 portrait", {"0mm", "0mm", "0mm", "0mm"}}, Orientation::Portrait, {0, 0, 0, 0}},
      {{"A4 landscape", {"12mm", "12mm", "12mm", "12mm"}}, Orientation::Landscape, {12, 12, 12, 12}},
      {{"landscape a4", {"1.4cm", "0.5in", "36pt", "0"}}, Orientation::Landscape, {14, 12.7, 12.7, 0}},
      {{"A4", {" 96px ", "6pc", "40Q", "14MM"}}, Orientation::Portrait, {25.4, 25.4, 10, 14}},
      {{"", {"auto", "5%", "2em", ""}}, Orientation::Portrait, {0, 0, 0, 0}},
      {{"A4 notlandscape", {"-3mm", "12", "mm", "1e400mm"}}, Orientation::Portrait, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const auto settings = page_box_settings(c.rule);
    EXPECT_EQ(settings.orientation, c.orientation) << c.rule.size;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(settings.margins_in[i] * 25.4, c.margins_mm[i], 1e-9) << c.rule.margins[i];
    EXPECT_DOUBLE_EQ(settings.page_width_in, 210.0 / 25.4);
    EXPECT_DOUBLE_EQ(settings.page_height_in, 297.0 / 25.4);
    EXPECT_EQ(settings.scale, 1.0);
    EXPECT_EQ(settings.copies, 1);
    EXPECT_EQ(settings.color, ColorMode::Color);
    EXPECT_FALSE(settings.printer);
  }
}

TEST(ReadPrintJob, NamesTheFieldAndTheCommand) {
  const struct {
    const char* field;
    nlohmann::ordered_json value;
    const char* message;
  } cases[] = {
      {"copies", "2", "The argument job of print_pdf needs copies as a whole number."},
      {"copies", 1.5, "The argument job of print_pdf needs copies as a whole number."},
      {"margins", {1, 2, 3}, "The argument job of print_pdf needs margins as a list of four numbers."},
      {"printer", 4, "The argument job of print_pdf needs printer as a name or null."},
      {"landscape", nullptr, "The argument job of print_pdf needs landscape as true or false."},
  };
  for (const auto& c : cases) {
    auto json = job_json();
    json[c.field] = c.value;
    auto job = read_print_job(json, "print_pdf");
    ASSERT_FALSE(job) << c.field;
    EXPECT_EQ(job.message(), c.message);
  }
  auto json = job_json();
  json.erase("title");
  EXPECT_EQ(read_print_job(json, "print_pdf").message(), "The argument job of print_pdf needs title as text.");
}

TEST(PdfExtension, EndsEveryChosenPathInPdf) {
  const struct {
    const char* chosen;
    const char* saved;
  } cases[] = {
      {"/home/ann/Results.PDF", "/home/ann/Results.PDF"},
      {"/home/ann/Results.pdf", "/home/ann/Results.pdf"},
      {"/home/ann/Results", "/home/ann/Results.pdf"},
      {"/home/ann/Results.txt", "/home/ann/Results.pdf"},
      {"/home/ann/Results - 7B.v2.txt", "/home/ann/Results - 7B.v2.pdf"},
      {"/home/ann.smith/Results", "/home/ann.smith/Results.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(with_pdf_extension(c.chosen), c.saved) << c.chosen;
}

TEST(Outcome, MapsHowThePrintEnded) {
  using enum PrintEnd::Failure;
  const struct {
    TargetKind target;
    PrintEnd end;
    const char* message;  // nullptr: success
  } cases[] = {
      {TargetKind::Printer, {}, nullptr},
      {TargetKind::Printer, {.failure = PrinterNotFound, .message = "Printer not found"}, kPrinterUnavailable},
      {TargetKind::Printer, {.failure = General, .message = "Broken pipe"}, "Printing failed: Broken pipe"},
      {TargetKind::Printer, {.failure = Other, .message = "Invalid page range"}, kCouldNotPrint},
      {TargetKind::Pdf, {.pdf_written = true}, nullptr},
      {TargetKind::Pdf, {}, kPdfNotWritten},
      {TargetKind::Pdf,
       {.failure = General, .message = "Permission denied"},
       "Saving the PDF failed: Permission denied"},
  };
  for (const auto& c : cases) {
    auto outcome = outcome_of(c.target, c.end);
    if (c.message) {
      ASSERT_FALSE(outcome) << c.message;
      EXPECT_EQ(outcome.message(), c.message);
    } else {
      EXPECT_TRUE(outcome) << outcome.message();
    }
  }
}

TEST(OutcomeChannel, FirstOutcomeCounts) {
  auto [sender, receiver] = make_outcome_channel();
  sender.send(fail(kCouldNotPrint));
  sender.send({});
  auto outcome = receiver.wait_until(std::chrono::steady_clock::now() + 10s);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.message(), kCouldNotPrint);
}

TEST(OutcomeChannel, DroppedSenderStopsTheWait) {
  auto [sender, receiver] = make_outcome_channel();
  std::thread drop([owned = std::move(sender)]() mutable {
    std::this_thread::sleep_for(20ms);
    auto gone = std::move(owned);
  });
  auto outcome = receiver.wait_until(std::chrono::steady_clock::now() + 10s);
  drop.join();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.message(), kStoppedEarly);
}

// The window closing (or the page that asked going away) ends the wait at
// once instead of after the print's time limit, and the print is no longer
// wanted, so the main loop does not start it later.
TEST(OutcomeChannel, AbandonedCallStopsTheWaitAndThePrint) {
  auto [sender, receiver] = make_outcome_channel();
  EXPECT_TRUE(sender.wanted());
  std::stop_source call;
  call.request_stop();
  auto outcome = receiver.wait_until(std::chrono::steady_clock::now() + kPrintTimeLimit, call.get_token());
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.message(), kStoppedEarly);
  EXPECT_FALSE(sender.wanted());
}

TEST(OutcomeChannel, GivesUpAtTheDeadlineAndDropsALateOutcome) {
  auto [sender, receiver] = make_outcome_channel();
  auto outcome = receiver.wait_until(std::chrono::steady_clock::now() + 30ms);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.message(), kTimedOut);
  sender.send({});  // must neither crash nor change what the command answered
  EXPECT_EQ(receiver.wait_until(std::chrono::steady_clock::now()).message(), kTimedOut);
}

}  // namespace
}  // namespace gw::print
