#include "print/page_output.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <limits>
#include <mutex>

#include "base/text.h"

namespace gw::print {
namespace {

constexpr double kMillimetresPerInch = 25.4;

Error bad_field(std::string_view command, std::string_view field, std::string_view kind) {
  return fail("The argument job of " + std::string(command) + " needs " + std::string(field) + " as " +
              std::string(kind) + ".");
}

// A CSS absolute length in millimetres ("12mm", "1.5cm", "0", "36pt"), or
// nothing for anything else (auto, percentages, font-relative units).
std::optional<double> css_length_mm(std::string_view text) {
  const std::string value = text::ascii_lower(text::trimmed(text));
  if (value.empty()) return std::nullopt;
  double number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || !std::isfinite(number)) return std::nullopt;
  const std::string_view unit(end, value.data() + value.size() - end);
  static constexpr std::pair<std::string_view, double> kUnits[] = {
      {"mm", 1.0},
      {"cm", 10.0},
      {"q", 0.25},
      {"in", kMillimetresPerInch},
      {"pt", kMillimetresPerInch / 72},
      {"pc", kMillimetresPerInch / 6},
      {"px", kMillimetresPerInch / 96},
  };
  if (unit.empty()) return number == 0 ? std::optional(0.0) : std::nullopt;
  for (const auto& [name, mm] : kUnits) {
    if (unit == name) return number * mm;
  }
  return std::nullopt;
}

// The size's keywords, as in "A4 landscape".
bool names_landscape(std::string_view size) {
  std::string rest = text::ascii_lower(size);
  for (char& c : rest) {
    if (c == '\t' || c == '\n' || c == '\r' || c == '\f') c = ' ';
  }
  rest = " " + rest + " ";
  return rest.find(" landscape ") != std::string::npos;
}

}  // namespace

Result<PrintJob> read_print_job(const nlohmann::ordered_json& job, std::string_view command) {
  PrintJob read;
  const auto field = [&](const char* key) -> const nlohmann::ordered_json* {
    auto found = job.find(key);
    return found == job.end() ? nullptr : &*found;
  };

  const auto* printer = field("printer");
  if (!printer || !(printer->is_string() || printer->is_null())) return bad_field(command, "printer", "a name or null");
  if (printer->is_string()) read.printer = printer->get<std::string>();

  const auto* copies = field("copies");
  if (!copies || !copies->is_number_integer()) return bad_field(command, "copies", "a whole number");
  read.copies = copies->get<std::int64_t>();

  const auto* landscape = field("landscape");
  if (!landscape || !landscape->is_boolean()) return bad_field(command, "landscape", "true or false");
  read.landscape = landscape->get<bool>();

  const auto* margins = field("margins");
  if (!margins || !margins->is_array() || margins->size() != 4 ||
      !std::ranges::all_of(*margins, [](const nlohmann::ordered_json& m) { return m.is_number(); })) {
    return bad_field(command, "margins", "a list of four numbers");
  }
  for (std::size_t i = 0; i < 4; ++i) read.margins_mm[i] = (*margins)[i].get<double>();

  const auto* grayscale = field("grayscale");
  if (!grayscale || !grayscale->is_boolean()) return bad_field(command, "grayscale", "true or false");
  read.grayscale = grayscale->get<bool>();

  const auto* title = field("title");
  if (!title || !title->is_string()) return bad_field(command, "title", "text");
  read.title = title->get<std::string>();
  return read;
}

PrintSettings print_settings(const PrintJob& job) {
  PrintSettings settings{
      .orientation = job.landscape ? Orientation::Landscape : Orientation::Portrait,
      .copies = static_cast<int>(std::clamp<std::int64_t>(job.copies, 1, std::numeric_limits<int>::max())),
      .color = job.grayscale ? ColorMode::Grayscale : ColorMode::Color,
      .printer = job.printer,
  };
  std::ranges::transform(job.margins_mm, settings.margins_in.begin(),
                         [](double mm) { return mm / kMillimetresPerInch; });
  return settings;
}

PrintSettings page_box_settings(const PageBoxRule& rule) {
  PrintJob job{.landscape = names_landscape(rule.size)};
  std::ranges::transform(rule.margins, job.margins_mm.begin(),
                         [](const std::string& margin) { return std::max(0.0, css_length_mm(margin).value_or(0.0)); });
  return print_settings(job);
}

std::string with_pdf_extension(std::string_view path) {
  std::filesystem::path file(path);
  if (text::ascii_lower(file.extension().string()) != ".pdf") file.replace_extension(".pdf");
  return file.string();
}

Result<void> outcome_of(TargetKind target, const PrintEnd& end) {
  using enum PrintEnd::Failure;
  if (target == TargetKind::Pdf) {
    if (end.failure != None) return fail(kSavingPdfFailed + end.message);
    if (!end.pdf_written) return fail(kPdfNotWritten);
    return {};
  }
  switch (end.failure) {
    case None:
      return {};
    case General:
      return fail(kPrintingFailed + end.message);
    case PrinterNotFound:
      return fail(kPrinterUnavailable);
    case Other:
      return fail(kCouldNotPrint);
  }
  return fail(kCouldNotPrint);
}

struct OutcomeState {
  std::mutex mutex;
  std::condition_variable_any changed;
  std::optional<Result<void>> outcome;
  bool sender_gone = false;
  bool receiver_gone = false;
};

std::pair<OutcomeSender, OutcomeReceiver> make_outcome_channel() {
  auto state = std::make_shared<OutcomeState>();
  return {OutcomeSender(state), OutcomeReceiver(state)};
}

void OutcomeSender::send(Result<void> outcome) {
  if (!m_state) return;
  std::lock_guard lock(m_state->mutex);
  if (m_state->outcome || m_state->receiver_gone) return;
  m_state->outcome = std::move(outcome);
  m_state->changed.notify_all();
}

bool OutcomeSender::wanted() const {
  if (!m_state) return false;
  std::lock_guard lock(m_state->mutex);
  return !m_state->receiver_gone && !m_state->outcome;
}

OutcomeSender::~OutcomeSender() {
  if (!m_state) return;
  std::lock_guard lock(m_state->mutex);
  m_state->sender_gone = true;
  m_state->changed.notify_all();
}

Result<void> OutcomeReceiver::wait_until(std::chrono::steady_clock::time_point deadline, std::stop_token abandoned) {
  std::unique_lock lock(m_state->mutex);
  m_state->changed.wait_until(lock, abandoned, deadline, [&] { return m_state->outcome || m_state->sender_gone; });
  m_state->receiver_gone = true;
  if (m_state->outcome) return *m_state->outcome;
  if (m_state->sender_gone || abandoned.stop_requested()) return fail(kStoppedEarly);
  return fail(kTimedOut);
}

}  // namespace gw::print
