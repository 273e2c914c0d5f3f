#include "ota/installer_commands.h"

#include "base/log.h"

namespace gw::ota {
namespace {

constexpr const char* kUnavailable = "Updates are not available for this installation of Gradewise.";

// The details go to the log; the page gets one sentence.
host::CommandResult answer(const Result<void>& done, const char* sentence) {
  if (done) return host::Json(nullptr);
  log::warn("ota: installer update failed: " + done.message());
  return fail(sentence);
}

}  // namespace

host::CommandBody updater_check(InstallerUpdater* updater) {
  return [updater](const host::Args&, host::Context&) -> host::CommandResult {
    if (!updater) return host::Json(nullptr);
    auto update = updater->check();
    if (!update) {
      log::warn("ota: installer update check failed: " + update.message());
      return fail("Gradewise could not check for updates.");
    }
    if (!*update) return host::Json(nullptr);
    const AvailableUpdate& found = **update;
    return host::Json{{"version", found.version}, {"notes", found.notes}, {"pubDate", found.pub_date}};
  };
}

host::CommandBody updater_download(InstallerUpdater* updater) {
  return [updater](const host::Args& args, host::Context&) -> host::CommandResult {
    if (!updater) return fail(kUnavailable);
    return answer(updater->download(args.string("version")), "Gradewise could not download the update.");
  };
}

host::CommandBody updater_install(InstallerUpdater* updater) {
  return [updater](const host::Args& args, host::Context&) -> host::CommandResult {
    if (!updater) return fail(kUnavailable);
    return answer(updater->install(args.string("version")), "Gradewise could not install the update.");
  };
}

host::CommandBody updater_download_and_install(InstallerUpdater* updater) {
  return [updater](const host::Args& args, host::Context&) -> host::CommandResult {
    if (!updater) return fail(kUnavailable);
    auto done = updater->download_and_install(args.string("version"));
    if (done) log::info("ota: version " + args.string("version") + " starts from the next launch");
    return answer(done, "Gradewise could not install the update.");
  };
}

}  // namespace gw::ota
