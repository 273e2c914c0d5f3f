// The desktop host as the product builds it, with two test settings taken
// from its command line: the release server's manifest URL (the test's own
// loopback server on a free port) and the delay before the first update
// check. Used by the over-the-air end-to-end test only; the product's entry
// takes no arguments.
//
//   gradewise-ota-e2e-host <manifest url> <first check delay in ms>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "base/paths.h"
#include "host/command_table.h"
#include "host/config.h"
#include "host/setup.h"
#include "ota/embedded_bundle.h"
#include "ota/resolver.h"
#include "ota/settings.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: gradewise-ota-e2e-host <manifest url> <first check delay in ms>\n", stderr);
    return 2;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("no display\n", stderr);
    return 1;
  }
  const auto& config = gw::host::host_config();
  const auto& window = gw::host::main_window_config();

  const auto& embedded = gw::ota::embedded_bundle();
  auto settings = gw::ota::built_in_settings(embedded.id);
  settings.manifest_url = argv[1];
  auto assets = gw::ota::make_asset_source(
      embedded, settings, {.first_check_delay = std::chrono::milliseconds(std::stol(argv[2]))});

  std::string web_data;
  if (auto data = gw::paths::data_dir()) web_data = (*data / "webview").string();

  gw::shell::Shell shell({
      .title = std::string(window.title),
      .app_name = std::string(config.product_name),
      .app_version = std::string(config.version),
      .width = window.width,
      .height = window.height,
      .min_width = window.min_width,
      .min_height = window.min_height,
      .devtools = true,  // the page's console goes to standard output
      .data_dir = web_data,
      .cache_dir = {},
      .csp = std::nullopt,
      .assets = std::move(assets),
      .commands = gw::host::command_table(),
      .setup = gw::host::setup_hook,
  });
  if (auto started = shell.start(); !started) {
    std::fprintf(stderr, "could not start: %s\n", started.message().c_str());
    return 1;
  }
  shell.run();
  return 0;
}
