// The browser view's page printed through WebKitGTK's print operation. The
// operation is built and started on the main loop; its "failed" and
// "finished" signals carry the outcome back to the waiting command.
//
// The Windows spooler names a browser view's print after the page's title,
// and the page finds its job in the queue by that name. WebKitGTK names every
// job "<program> job #<n>" instead and offers no way to name it (see
// WebKitPrintOperation.cpp), so a print to a printer is renamed once it is
// queued; this can go once WebKitGTK lets the caller name the job.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>

#include "command/app.h"
#include "print/page_output.h"
#include "print/spooler.h"
#include "shell/gobject_ptr.h"

namespace gw::print {
namespace {

using shell::GObjectPtr;

// GTK's file backend names its one printer with this translated text; the
// same translation is asked for so that the name matches in every language.
const char* file_printer_name() { return g_dgettext("gtk30", "Print to File"); }

// One running print: owned by its operation and freed with it, so a print
// that WebKit drops without finishing closes the channel and the waiting
// command learns that it stopped.
struct RunningPrint {
  OutcomeSender sender;
  PrintTarget target;
  PrintEnd end;
};

bool is_own(const JobRecord& job) { return job.ownership == JobOwnership::CurrentUser; }

std::set<std::uint32_t> own_job_ids(SpoolerQueue& queue) {
  std::set<std::uint32_t> ids;
  if (auto jobs = queue.jobs()) {
    for (const auto& job : *jobs) {
      if (is_own(job)) ids.insert(job.id);
    }
  }
  return ids;
}

// The operation may report the print finished a moment before the scheduler
// lists its job, so the queue is read again for a short while.
constexpr int kQueueReads = 20;
constexpr auto kQueueReadGap = std::chrono::milliseconds(100);

// The newest of the user's jobs that was not queued before the print is the
// print's own. Naming it is best effort: the print itself has succeeded.
void name_new_job(SpoolerQueue& queue, const std::set<std::uint32_t>& before, const std::string& document) {
  for (int read = 0; read < kQueueReads; ++read) {
    if (read > 0) std::this_thread::sleep_for(kQueueReadGap);
    auto jobs = queue.jobs();
    if (!jobs) return;
    const JobRecord* newest = nullptr;
    for (const auto& job : *jobs) {
      if (is_own(job) && !before.contains(job.id) && (!newest || job.id > newest->id)) newest = &job;
    }
    if (!newest) continue;
    if (newest->document != document) (void)queue.rename(newest->id, document);
    return;
  }
}

void on_failed(WebKitPrintOperation*, GError* error, gpointer data) {
  auto* print = static_cast<RunningPrint*>(data);
  using enum PrintEnd::Failure;
  print->end.failure = Other;
  if (error && error->domain == WEBKIT_PRINT_ERROR) {
    if (error->code == WEBKIT_PRINT_ERROR_PRINTER_NOT_FOUND) print->end.failure = PrinterNotFound;
    else if (error->code == WEBKIT_PRINT_ERROR_GENERAL) print->end.failure = General;
  } else if (error) {
    print->end.failure = General;
  }
  print->end.message = error && error->message ? error->message : "unknown error";
}

void on_finished(WebKitPrintOperation*, gpointer data) {
  auto* print = static_cast<RunningPrint*>(data);
  if (print->target.kind == TargetKind::Pdf) {
    std::error_code error;
    print->end.pdf_written = std::filesystem::file_size(print->target.pdf_path, error) > 0 && !error;
  }
  print->sender.send(outcome_of(print->target.kind, print->end));
}

void apply(const PrintSettings& settings, GtkPrintSettings* print, GtkPageSetup* page) {
  // A landscape page is given as a turned sheet, A4 on its side, printed
  // upright. Turning an upright A4 sheet through the orientation instead
  // works for the print-to-file printer, but a print to a CUPS printer then
  // comes out as turned pages with nothing on them (WebKitGTK 2.50, GTK
  // 3.24): WebKit lays the page out and draws it turned a second time, off
  // the sheet.
  const bool turned = settings.orientation == Orientation::Landscape;
  gtk_page_setup_set_orientation(page, GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_print_settings_set_orientation(print, GTK_PAGE_ORIENTATION_PORTRAIT);

  GtkPaperSize* paper =
      gtk_paper_size_new_custom(turned ? "gradewise-a4-landscape" : "gradewise-a4", "A4",
                                turned ? settings.page_height_in : settings.page_width_in,
                                turned ? settings.page_width_in : settings.page_height_in, GTK_UNIT_INCH);
  gtk_page_setup_set_paper_size(page, paper);
  gtk_print_settings_set_paper_size(print, paper);
  gtk_paper_size_free(paper);

  gtk_page_setup_set_top_margin(page, settings.margins_in[0], GTK_UNIT_INCH);
  gtk_page_setup_set_right_margin(page, settings.margins_in[1], GTK_UNIT_INCH);
  gtk_page_setup_set_bottom_margin(page, settings.margins_in[2], GTK_UNIT_INCH);
  gtk_page_setup_set_left_margin(page, settings.margins_in[3], GTK_UNIT_INCH);

  gtk_print_settings_set_scale(print, settings.scale * 100.0);  // GTK counts in percent
  // Backgrounds are a setting of the view (applied in start_print); WebKitGTK
  // never adds a header or footer, so there is nothing to switch off.
  gtk_print_settings_set_n_copies(print, settings.copies);
  gtk_print_settings_set_collate(print, settings.collated);
  gtk_print_settings_set_use_color(print, settings.color == ColorMode::Color);
  if (settings.printer) gtk_print_settings_set_printer(print, settings.printer->c_str());
}

void use_settings(WebKitPrintOperation* operation, WebKitWebView* view, const PrintSettings& settings,
                  GtkPrintSettings* print, GtkPageSetup* page) {
  webkit_settings_set_print_backgrounds(webkit_web_view_get_settings(view), settings.print_backgrounds);
  webkit_print_operation_set_print_settings(operation, print);
  webkit_print_operation_set_page_setup(operation, page);
}

// Runs on the main loop. `title` receives the page's title before the
// outcome is sent.
void start_print(host::App& app, const PrintSettings& settings, const PrintTarget& target, OutcomeSender sender,
                 std::string& title) {
  // The command has given up before the main loop came to it; printing now
  // would bring out a page the user was told had not printed.
  if (!sender.wanted()) return;
  auto* view = static_cast<WebKitWebView*>(app.native_web_view());
  if (!view || !WEBKIT_IS_WEB_VIEW(view)) {
    sender.send(fail(std::string(kCouldNotStart) + "the window has no page to print."));
    return;
  }
  const char* page_title = webkit_web_view_get_title(view);
  title = page_title ? page_title : "";

  GObjectPtr<GtkPrintSettings> print(gtk_print_settings_new());
  GObjectPtr<GtkPageSetup> page(gtk_page_setup_new());
  apply(settings, print.get(), page.get());

  if (target.kind == TargetKind::Pdf) {
    GError* error = nullptr;
    std::unique_ptr<gchar, decltype(&g_free)> uri(g_filename_to_uri(target.pdf_path.c_str(), nullptr, &error), g_free);
    if (!uri) {
      sender.send(fail(std::string(kSavingPdfFailed) + error->message));
      g_error_free(error);
      return;
    }
    gtk_print_settings_set_printer(print.get(), file_printer_name());
    gtk_print_settings_set(print.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_settings_set(print.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri.get());
  }

  GObjectPtr<WebKitPrintOperation> operation(webkit_print_operation_new(view));
  use_settings(operation.get(), view, settings, print.get(), page.get());

  auto* running = new RunningPrint{.sender = std::move(sender), .target = target, .end = {}};
  g_object_set_data_full(G_OBJECT(operation.get()), "gradewise-print", running,
                         [](gpointer data) { delete static_cast<RunningPrint*>(data); });
  g_signal_connect(operation.get(), "failed", G_CALLBACK(on_failed), running);
  g_signal_connect(operation.get(), "finished", G_CALLBACK(on_finished), running);
  // WebKit holds the operation until it finishes; ours is released here.
  webkit_print_operation_print(operation.get());
}

}  // namespace

void set_up_view_print(void* print_operation, void* web_view, const PageBoxRule& rule) {
  auto* operation = static_cast<WebKitPrintOperation*>(print_operation);
  auto* view = static_cast<WebKitWebView*>(web_view);
  if (!WEBKIT_IS_PRINT_OPERATION(operation) || !WEBKIT_IS_WEB_VIEW(view)) return;
  const PrintSettings settings = page_box_settings(rule);
  GObjectPtr<GtkPrintSettings> print(gtk_print_settings_new());
  GObjectPtr<GtkPageSetup> page(gtk_page_setup_new());
  apply(settings, print.get(), page.get());
  use_settings(operation, view, settings, print.get(), page.get());
}

Result<void> print_current_page(host::App& app, const PrintSettings& settings, const PrintTarget& target,
                                std::stop_token abandoned) {
  std::unique_ptr<SpoolerQueue> queue;
  std::set<std::uint32_t> before;
  if (target.kind == TargetKind::Printer) {
    auto spooler = make_system_spooler();
    const auto printer = settings.printer ? settings.printer : spooler->default_printer();
    if (printer) {
      if (auto opened = spooler->open(*printer)) {
        queue = std::move(*opened);
        before = own_job_ids(*queue);
      }
    }
  }

  auto [sender, receiver] = make_outcome_channel();
  const auto deadline = std::chrono::steady_clock::now() + kPrintTimeLimit;
  // Written on the main loop before the outcome is sent, read only after it arrived.
  auto title = std::make_shared<std::string>();
  // A hand-over that is dropped unrun closes the channel with the sender it carries.
  app.post_to_main([&app, settings, target, title, sender = std::move(sender)]() mutable {
    start_print(app, settings, target, std::move(sender), *title);
  });
  auto printed = receiver.wait_until(deadline, abandoned);
  if (printed && queue && !title->empty()) name_new_job(*queue, before, *title);
  return printed;
}

}  // namespace gw::print
