// Printing the browser view's page: the print settings a job asks for, the
// settings table applied to every target, the PDF file name rule, the
// messages a print ends with, and the one-shot channel through which the
// main loop hands a print's outcome back to the waiting command.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "print/view_print.h"

namespace gw::host {
class App;
}

namespace gw::print {

inline constexpr const char* kDialogOnPage = "The print dialog opens from the page on Windows.";
inline constexpr const char* kCouldNotStart = "Couldn't start printing: ";
inline constexpr const char* kPrintingFailed = "Printing failed: ";
inline constexpr const char* kPrinterUnavailable = "The printer isn't available. Check that it's on and connected.";
inline constexpr const char* kCouldNotPrint = "The printer couldn't print this.";
inline constexpr const char* kSavingPdfFailed = "Saving the PDF failed: ";
inline constexpr const char* kPdfNotWritten = "Couldn't save the PDF there.";
inline constexpr const char* kTimedOut = "The printer didn't take the job in time. Try again.";
inline constexpr const char* kStoppedEarly = "The print job stopped before it finished.";

inline constexpr std::chrono::seconds kPrintTimeLimit{300};

// The settings the page sends with every print.
struct PrintJob {
  std::optional<std::string> printer;  // nullopt: the default printer
  std::int64_t copies = 1;
  bool landscape = false;
  std::array<double, 4> margins_mm{};  // top, right, bottom, left
  bool grayscale = false;
  std::string title;
};

// Reads the `job` argument of `command`; the message names both when a field
// is missing or has the wrong type.
[[nodiscard]] Result<PrintJob> read_print_job(const nlohmann::ordered_json& job, std::string_view command);

enum class Orientation { Portrait, Landscape };
enum class ColorMode { Color, Grayscale };

// What is applied to the print operation, in the order it is applied. The
// page is always A4, given as a custom size, because the page lays itself out
// for A4 whatever the printer's default paper is.
struct PrintSettings {
  Orientation orientation = Orientation::Portrait;
  double page_width_in = 210.0 / 25.4;
  double page_height_in = 297.0 / 25.4;
  std::array<double, 4> margins_in{};  // top, right, bottom, left
  double scale = 1.0;
  bool print_backgrounds = true;
  bool header_and_footer = false;
  int copies = 1;
  bool collated = true;
  ColorMode color = ColorMode::Color;
  std::optional<std::string> printer;
};

[[nodiscard]] PrintSettings print_settings(const PrintJob& job);

// The settings of the view's own print dialog for a page that asks for
// `rule`: A4, turned when the size says landscape, the rule's margins (a
// margin that is not an absolute length counts as none), full size, one
// copy, in colour.
[[nodiscard]] PrintSettings page_box_settings(const PageBoxRule& rule);

// Keeps a ".pdf" extension in any letter case, replaces any other last
// extension with "pdf", and adds ".pdf" to a name without one.
[[nodiscard]] std::string with_pdf_extension(std::string_view path);

enum class TargetKind { Printer, Pdf };

// How a print operation ended, as the browser view reports it.
struct PrintEnd {
  enum class Failure { None, General, PrinterNotFound, Other };
  Failure failure = Failure::None;
  std::string message;       // the system's description of a failure
  bool pdf_written = false;  // the PDF target's file exists after the end
};

[[nodiscard]] Result<void> outcome_of(TargetKind target, const PrintEnd& end);

// A one-shot channel from the main loop to the command waiting for a print.
// The sender's first outcome counts; a sender dropped without an outcome
// closes the channel; an outcome that comes after the receiver stopped
// waiting is dropped.
struct OutcomeState;

class OutcomeSender {
 public:
  explicit OutcomeSender(std::shared_ptr<OutcomeState> state) : m_state(std::move(state)) {}
  OutcomeSender(OutcomeSender&& other) noexcept = default;
  OutcomeSender& operator=(OutcomeSender&&) = delete;
  ~OutcomeSender();

  void send(Result<void> outcome);

  // Whether the receiver still waits: a print whose command has given up
  // (timed out, or abandoned with the window) is not started any more.
  [[nodiscard]] bool wanted() const;

 private:
  std::shared_ptr<OutcomeState> m_state;
};

class OutcomeReceiver {
 public:
  explicit OutcomeReceiver(std::shared_ptr<OutcomeState> state) : m_state(std::move(state)) {}

  // The outcome, kTimedOut when none came before `deadline`, or
  // kStoppedEarly when the sender was dropped without one or `abandoned` was
  // requested (the window closed, or the page that asked has gone). Whatever
  // the sender sends afterwards is dropped.
  [[nodiscard]] Result<void> wait_until(std::chrono::steady_clock::time_point deadline, std::stop_token abandoned = {});

 private:
  std::shared_ptr<OutcomeState> m_state;
};

[[nodiscard]] std::pair<OutcomeSender, OutcomeReceiver> make_outcome_channel();

// Prints the browser view's current page through the main loop and waits for
// the outcome at most kPrintTimeLimit from the hand-over, and no longer than
// the call lasts: when `abandoned` is requested the wait ends at once, and a
// print the main loop has not started yet is not started.
struct PrintTarget {
  TargetKind kind = TargetKind::Printer;
  std::string pdf_path;  // for TargetKind::Pdf
};
[[nodiscard]] Result<void> print_current_page(host::App& app, const PrintSettings& settings, const PrintTarget& target,
                                              std::stop_token abandoned);

}  // namespace gw::print
