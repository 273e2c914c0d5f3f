#include <gtk/gtk.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/log.h"
#include "base/paths.h"
#include "host/command_table.h"
#include "host/config.h"
#include "host/launch.h"
#include "host/setup.h"
#include "ota/embedded_bundle.h"
#include "ota/installer.h"
#include "ota/resolver.h"
#include "ota/settings.h"
#include "shell/shell.h"

namespace {

bool has_display() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

// Only a per-user installation updates itself.
std::optional<gw::ota::UserInstall> per_user_installation() {
  std::error_code ec;
  const auto installation = gw::ota::detect_installation(std::filesystem::read_symlink("/proc/self/exe", ec));
  switch (installation.kind) {
    case gw::ota::Installation::Kind::Package:
      gw::log::info("ota: installed system-wide, so the package manager updates it; installer updates are off");
      return std::nullopt;
    case gw::ota::Installation::Kind::Unmanaged:
      gw::log::info("ota: not a per-user installation; installer updates are off");
      return std::nullopt;
    case gw::ota::Installation::Kind::PerUser:
      break;
  }
  return installation.user;
}

// An installed update runs in place of this version, in this process, the
// first time; returns when this version runs on.
void hand_over_to_an_update(const gw::ota::UserInstall& install) {
  const auto decision = gw::ota::begin_start(install);
  if (!decision.hand_over_to) return;
  const std::string program = decision.hand_over_to->string();
  gw::log::info("ota: starting the installed update " + program);
  char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
  ::execv(program.c_str(), argv);
  gw::log::warn("ota: could not start " + program + ": " + std::strerror(errno));
  gw::ota::abandon_trial(install);
}

}  // namespace

namespace gw::host {

int launch(const LaunchOptions& options) {
  if (!has_display()) {
    std::fputs("Gradewise needs a graphical display (no DISPLAY or WAYLAND_DISPLAY is set).\n", stderr);
    return 1;
  }
  const auto& config = gw::host::host_config();
  const auto data = gw::paths::data_dir();
  // Before anything opens the bundle store: a second copy must not touch the
  // bundles the running one serves. One copy per user (the runtime folder is
  // the user's) and per data folder, so tests with private folders run side
  // by side. GTK takes the desktop's start-up id at its start, so it is read
  // before.
  const char* startup_id = g_getenv("DESKTOP_STARTUP_ID");
  auto claim = gw::shell::claim_instance({
      .runtime_dir = g_get_user_runtime_dir(),
      .key = gw::shell::instance_key(config.identifier, data ? *data : std::filesystem::path()),
      .startup_id = startup_id ? startup_id : "",
  });
  if (!claim) {
    std::fprintf(stderr, "Gradewise could not start: %s\n", claim.message().c_str());
    return 1;
  }
  if (claim->outcome == gw::shell::InstanceClaim::Outcome::Presented) {
    gw::log::info("Gradewise is already running; its window was brought forward");
    return 0;
  }
  // Before anything else of this version runs: an update it installed
  // takes over here.
  std::optional<gw::ota::UserInstall> per_user = per_user_installation();
  if (per_user) hand_over_to_an_update(*per_user);

  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("Gradewise could not open the graphical display.\n", stderr);
    return 1;
  }

  const auto& window = gw::host::main_window_config();
  g_set_prgname(std::string(config.identifier).c_str());
  g_set_application_name(std::string(config.product_name).c_str());

  const auto& embedded = gw::ota::embedded_bundle();
  auto settings = gw::ota::built_in_settings(embedded.id);
  const std::string version = options.version ? *options.version : std::string(config.version);
  // Declared before the shell, whose worker pool runs the commands that use
  // them, so that they outlive every call.
  gw::host::Services services;
  // A restart goes through `current`: the version it names hands over to an update installed meanwhile.
  std::filesystem::path restart_program;
  if (per_user) {
    services.installer = std::make_unique<gw::ota::InstallerUpdater>(gw::ota::InstallerUpdaterOptions{
        .feed_url = gw::ota::built_in_feed_url(),
        .public_key = settings.update_public_key,
        .current_version = version,
        .install = *per_user,
    });
    restart_program = gw::ota::current_program(*per_user);
  }
  const auto commands = gw::host::command_table(services);
  if (options.manifest_url) settings.manifest_url = *options.manifest_url;
  gw::ota::ResolverOptions resolver_options;
  if (options.first_check_delay) resolver_options.first_check_delay = *options.first_check_delay;
  auto assets = gw::ota::make_asset_source(embedded, std::move(settings), std::move(resolver_options));

  // The browser view's storage (IndexedDB, local storage) lives in the
  // per-user data folder; without one WebKit keeps its own default place.
  std::string web_data;
  std::string web_cache;
  if (data) {
    web_data = (*data / "webview").string();
    web_cache = (std::filesystem::path(g_get_user_cache_dir()) / config.identifier / "webview").string();
  }

  gw::shell::Shell shell({
      .title = std::string(window.title),
      .app_name = std::string(config.product_name),
      .app_version = version,
      .width = window.width,
      .height = window.height,
      .min_width = window.min_width,
      .min_height = window.min_height,
      .devtools = options.devtools == DevTools::On,
      .data_dir = web_data,
      .cache_dir = web_cache,
      .csp = std::nullopt,
      .restart_program = restart_program,
      .instance = std::move(claim->lock),
      .assets = std::move(assets),
      .commands = commands,
      .setup = gw::host::setup_hook,
  });
  if (auto started = shell.start(); !started) {
    std::fprintf(stderr, "Gradewise could not start: %s\n", started.message().c_str());
    if (per_user) gw::ota::abandon_trial(*per_user);
    return 1;
  }
  // This version has started: it takes `current`, and the one it replaced
  // is no longer needed.
  if (per_user) gw::ota::finish_start(*per_user);
  shell.run();
  // The window is closed: a download in progress must not keep the process,
  // and with it the lock that a new start waits for.
  if (services.installer) services.installer->cancel();
  return 0;
}

}  // namespace gw::host
