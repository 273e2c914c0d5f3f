// The bundle delivery settings: which native runtime this build is, which
// bundle it carries, where its update channel lives and which key signs the
// bundles on it. They are fixed at build time; `validated` decides whether
// the program may keep a bundle store at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ota/bundle_id.h"

namespace gw::ota {

struct Settings {
  std::string runtime_id;          // "gradewise/<environment>/<40 hex>"
  std::string embedded_bundle_id;  // the id of the bundle built into the program
  std::string manifest_url;        // "<release server>/<runtime id>/manifest.json"
  std::string update_public_key;   // base64 of a minisign public key file
};

// The settings of this build, for the embedded bundle with the given id.
[[nodiscard]] Settings built_in_settings(std::string_view embedded_bundle_id);

// The settings with runtime id and embedded bundle id trimmed, or nullopt when
// the runtime id is empty or the embedded bundle id breaks the bundle-id rule.
[[nodiscard]] std::optional<Settings> validated(Settings settings);

// Where this build reads the installer update feed: the release server's
// "/gradewise/latest.json".
[[nodiscard]] std::string built_in_feed_url();

// The runtime id of this native build.
[[nodiscard]] std::string_view built_in_runtime_id();

}  // namespace gw::ota
