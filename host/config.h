// The program's built-in host configuration. Nothing of it is read from a file
// at run time.
#pragma once

#include <string_view>

namespace gw::host {

struct HostConfig {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;  // names the per-user data folder
  std::string_view publisher;
  std::string_view description;
  std::string_view installer_kind;
};

struct MainWindowConfig {
  std::string_view label;
  std::string_view title;
  int width;  // logical pixels
  int height;
  int min_width;
  int min_height;
};

[[nodiscard]] const HostConfig& host_config();
[[nodiscard]] const MainWindowConfig& main_window_config();

}  // namespace gw::host
