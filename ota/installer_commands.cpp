#include "ota/installer_commands.h"

#include <atomic>

#include "base/log.h"

namespace gw::ota {
namespace {

std::atomic<std::shared_ptr<InstallerUpdater>> g_updater;

constexpr const char* kUnavailable = "Updates are not available for this installation of Gradewise.";

// The details go to the log; the page gets one sentence.
host::CommandResult answer(const Result<void>& done, const char* sentence) {
  if (done) return host::Json(nullptr);
  log::warn("ota: installer update failed: " + done.message());
  return fail(sentence);
}

}  // namespace

void use_installer_updater(std::shared_ptr<InstallerUpdater> updater) { g_updater.store(std::move(updater)); }

host::CommandResult updater_check(const host::Args&, host::Context&) {
  auto updater = g_updater.load();
  if (!updater) return host::Json(nullptr);
  auto update = updater->check();
  if (!update) {
    log::warn("ota: installer update check failed: " + update.message());
    return fail("Gradewise could not check for updates.");
  }
  if (!*update) return host::Json(nullptr);
  const AvailableUpdate& found = **update;
  return host::Json{{"version", found.version}, {"notes", found.notes}, {"pubDate", found.pub_date}};
}

host::CommandResult updater_download(const host::Args& args, host::Context&) {
  auto updater = g_updater.load();
  if (!updater) return fail(kUnavailable);
  return answer(updater->download(args.string("version")), "Gradewise could not download the update.");
}

host::CommandResult updater_install(const host::Args& args, host::Context&) {
  auto updater = g_updater.load();
  if (!updater) return fail(kUnavailable);
  return answer(updater->install(args.string("version")), "Gradewise could not install the update.");
}

host::CommandResult updater_download_and_install(const host::Args& args, host::Context&) {
  auto updater = g_updater.load();
  if (!updater) return fail(kUnavailable);
  auto done = updater->download_and_install(args.string("version"));
  if (done) log::info("ota: version " + args.string("version") + " starts from the next launch");
  return answer(done, "Gradewise could not install the update.");
}

}  // namespace gw::ota
