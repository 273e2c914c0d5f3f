#include "ota/settings.h"

#include "base/text.h"
#include "ota_build_info.h"
#include "profile.h"

namespace gw::ota {

std::string_view built_in_runtime_id() { return kRuntimeId; }

namespace {

std::string release_server() {
  std::string address(profile::releaseServer);
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address;
}

}  // namespace

std::string built_in_feed_url() { return release_server() + "/gradewise/latest.json"; }

Settings built_in_settings(std::string_view embedded_bundle_id) {
  std::string runtime_id(kRuntimeId);
  std::string manifest_url = release_server() + "/" + runtime_id + "/manifest.json";
  return Settings{
      .runtime_id = std::move(runtime_id),
      .embedded_bundle_id = std::string(embedded_bundle_id),
      .manifest_url = std::move(manifest_url),
      .update_public_key = std::string(kUpdatePublicKey),
  };
}

std::optional<Settings> validated(Settings settings) {
  settings.runtime_id = std::string(text::trimmed(settings.runtime_id));
  settings.embedded_bundle_id = std::string(text::trimmed(settings.embedded_bundle_id));
  if (settings.runtime_id.empty() || !is_bundle_id(settings.embedded_bundle_id)) return std::nullopt;
  return settings;
}

}  // namespace gw::ota
