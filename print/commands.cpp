#include "print/commands.h"

#include <exception>
#include <limits>

#include "print/page_output.h"
#include "print/queue_rules.h"
#include "print/spooler.h"

namespace gw::print {
namespace {

constexpr const char* kQueueDidNotAnswer = "The printer's queue didn't answer.";
constexpr const char* kPrintersDidNotAnswer = "The printer list didn't answer.";

// A spooler call that ends without a result (an exception out of the
// platform layer) becomes the command's own sentence instead of tearing the
// worker down.
template <class Body>
host::CommandResult answered(const char* no_answer, Body body) {
  try {
    return body();
  } catch (const std::exception&) {
    return fail(no_answer);
  }
}

Result<std::vector<std::uint32_t>> read_ids(const host::Json& ids, std::string_view command) {
  std::vector<std::uint32_t> read;
  for (const auto& id : ids) {
    if (!id.is_number_integer() || id.get<std::int64_t>() < 0 ||
        id.get<std::int64_t>() > std::numeric_limits<std::uint32_t>::max()) {
      return fail("The argument ids of " + std::string(command) + " must hold job numbers.");
    }
    read.push_back(static_cast<std::uint32_t>(id.get<std::int64_t>()));
  }
  return read;
}

host::CommandResult control(const host::Args& args, JobControl command, std::string_view name) {
  const auto ids = GW_TRY(read_ids(args.json("ids"), name));
  const auto printer = args.string("printer");
  return answered(kQueueDidNotAnswer, [&]() -> host::CommandResult {
    auto spooler = make_system_spooler();
    const auto refused = GW_TRY(control_jobs(*spooler, printer, ids, command));
    return host::Json(refused);
  });
}

}  // namespace

host::CommandResult print_printers(const host::Args&, host::Context&) {
  return answered(kPrintersDidNotAnswer, []() -> host::CommandResult {
    auto spooler = make_system_spooler();
    const auto printers = GW_TRY(list_printers(*spooler));
    return host::Json(printers);
  });
}

host::CommandResult print_jobs(const host::Args& args, host::Context&) {
  const auto printer = args.string("printer");
  return answered(kQueueDidNotAnswer, [&]() -> host::CommandResult {
    auto spooler = make_system_spooler();
    const auto jobs = GW_TRY(list_jobs(*spooler, printer));
    return host::Json(jobs);
  });
}

host::CommandResult print_cancel(const host::Args& args, host::Context&) {
  return control(args, JobControl::Delete, "print_cancel");
}

host::CommandResult print_restart(const host::Args& args, host::Context&) {
  return control(args, JobControl::Restart, "print_restart");
}

host::CommandResult print_page(const host::Args& args, host::Context& context) {
  const auto job = GW_TRY(read_print_job(args.json("job"), "print_page"));
  if (!context.app) return fail(host::kNeedsWindow);
  // The page opens the system dialog itself; the host only prints directly.
  if (args.boolean("dialog")) return fail(kDialogOnPage);
  GW_TRY(print_current_page(*context.app, print_settings(job), {.kind = TargetKind::Printer}, context.abandoned));
  return host::Json(nullptr);
}

host::CommandResult print_pdf(const host::Args& args, host::Context& context) {
  const auto job = GW_TRY(read_print_job(args.json("job"), "print_pdf"));
  if (!context.app) return fail(host::kNeedsWindow);
  auto chosen = context.app->save_file({
      .title = "Save as PDF",
      .filter_name = "PDF",
      .filter_pattern = "*.pdf",
      .suggested_name = args.string("fileName"),
  });
  if (!chosen) return host::Json(nullptr);
  const auto path = with_pdf_extension(*chosen);
  GW_TRY(print_current_page(*context.app, print_settings(job), {.kind = TargetKind::Pdf, .pdf_path = path},
                            context.abandoned));
  return host::Json(path);
}

}  // namespace gw::print
