#include "scan_folder/commands.h"

#include "base/base64.h"
#include "scan_folder/probe.h"

namespace gw::scan_folder {

host::CommandResult folder_pick(const host::Args&, host::Context& context) {
  if (!context.app) return fail(host::kNeedsWindow);
  auto chosen = context.app->pick_folder({.title = "Folder your scanner saves to"});
  if (!chosen) return host::Json(nullptr);
  return host::Json(*chosen);
}

host::CommandBody folder_take(Intake& intake) {
  return [&intake](const host::Args& args, host::Context&) -> host::CommandResult {
    auto taken = GW_TRY(intake.take(args.string("folder")));
    host::Json files = host::Json::array();
    for (auto& file : taken) {
      files.push_back({{"name", std::move(file.name)},
                       {"contentType", std::move(file.content_type)},
                       {"data", base64::encode(file.bytes)}});
      file.bytes = {};
    }
    return files;
  };
}

host::CommandResult scanner_probe(const host::Args& args, host::Context&) {
  const auto open = GW_TRY(probe(args.string("host")));
  return host::Json{{"open", open}};
}

}  // namespace gw::scan_folder
