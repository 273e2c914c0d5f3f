// What the app protocol serves from: the embedded bundle, or the bundle
// resolver that may serve a downloaded bundle instead. The shell calls
// `setup` once on the main loop after the main window exists; `get` and
// `script_hashes` may be called from any thread, also before set-up ends.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gw::ota {

class AssetSource {
 public:
  virtual ~AssetSource() = default;

  virtual void setup() = 0;

  // The file's bytes for an absolute key such as "/index.html", or nullopt.
  [[nodiscard]] virtual std::optional<std::string> get(std::string_view key) = 0;

  // Every (key, content) of the served bundle, keys ascending.
  virtual void iterate(const std::function<void(std::string_view key, std::string_view content)>& visit) = 0;

  // The script-source tokens ("'sha256-…'") that an HTML document may run.
  [[nodiscard]] virtual std::vector<std::string> script_hashes(std::string_view document_key) = 0;
};

}  // namespace gw::ota
