#include "host/command_table.h"

#include "ota/installer_commands.h"
#include "print/commands.h"
#include "scan_folder/commands.h"
#include "scanner/commands.h"

namespace gw::host {

CommandResult greet(const Args& args, Context&) {
  return Json("Hello, " + args.string("name") + "! Gradewise is wired up.");
}

std::vector<CommandSpec> command_table(Services& services) {
  using enum ArgType;
  ota::InstallerUpdater* installer = services.installer.get();
  // Bodies are move-only, so the table is built by moving each entry in
  // rather than from an initializer list, which only copies.
  CommandSpec entries[] = {
      {"scanner_list", {}, scanner::scanner_list(services.scan)},
      {"scanner_probe", {{"host", String}}, scan_folder::scanner_probe},
      {"scanner_scan",
       {{"device", Object}, {"settings", Object}, {"onEvent", Channel}},
       scanner::scanner_scan(services.scan)},
      {"folder_pick", {}, scan_folder::folder_pick},
      {"folder_take", {{"folder", String}}, scan_folder::folder_take(services.intake)},
      {"page_upright", {{"data", String}}, scanner::page_upright},
      {"print_printers", {}, print::print_printers},
      {"print_jobs", {{"printer", String}}, print::print_jobs},
      {"print_cancel", {{"printer", String}, {"ids", Array}}, print::print_cancel},
      {"print_restart", {{"printer", String}, {"ids", Array}}, print::print_restart},
      {"print_page", {{"job", Object}, {"dialog", Boolean}}, print::print_page},
      {"print_pdf", {{"job", Object}, {"fileName", String}}, print::print_pdf},
      {"updater_check", {}, ota::updater_check(installer)},
      {"updater_download", {{"version", String}}, ota::updater_download(installer)},
      {"updater_install", {{"version", String}}, ota::updater_install(installer)},
      {"updater_download_and_install", {{"version", String}}, ota::updater_download_and_install(installer)},
      {"greet", {{"name", String}}, greet, Runs::OnCallingThread},
  };
  return {std::make_move_iterator(std::begin(entries)), std::make_move_iterator(std::end(entries))};
}

}  // namespace gw::host
