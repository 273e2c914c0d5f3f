#include "host/config.h"

#include "base/paths.h"

namespace gw::host {

const HostConfig& host_config() {
  static constexpr HostConfig config{
      .product_name = "Gradewise",
      .version = "0.0.41",
      .identifier = paths::kIdentifier,
      .publisher = "Brightfold",
      .description = "Gradewise \u2014 AI exam marking desktop app",
      .installer_kind = "nsis",
  };
  return config;
}

const MainWindowConfig& main_window_config() {
  static constexpr MainWindowConfig config{
      .label = "main",
      .title = "Gradewise",
      .width = 1100,
      .height = 720,
      .min_width = 800,
      .min_height = 600,
  };
  return config;
}

}  // namespace gw::host
