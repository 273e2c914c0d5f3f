// The bundle resolver: the asset source that decides once per process which
// bundle is served (the embedded one, or a downloaded one the bundle store
// hands back), makes file requests that arrive before that decision wait for
// it (up to a budget), and answers every request from the decided bundle.
// Set-up opens the store under the per-user data folder and starts the
// bundle updater; every failure on that road serves the embedded bundle.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "ota/asset_source.h"
#include "ota/downloaded_bundle.h"
#include "ota/embedded_bundle.h"
#include "ota/settings.h"

namespace gw::ota {

struct ResolverOptions {
  // How long a request waits for set-up before the process settles on the
  // embedded bundle.
  std::chrono::milliseconds settle_budget = std::chrono::seconds(10);
  // When the bundle updater makes its first check after set-up.
  std::chrono::milliseconds first_check_delay = std::chrono::seconds(5);
  // Where the per-user data folder is; the platform's folder when empty.
  std::function<Result<std::filesystem::path>()> data_dir = {};
};

// The resolver when the settings are valid; otherwise a source that serves
// the embedded bundle and never touches the disk.
[[nodiscard]] std::unique_ptr<AssetSource> make_asset_source(const EmbeddedBundle& embedded, Settings settings,
                                                             ResolverOptions options = {});

// The parts of set-up that reach beyond the resolver: by default the bundle
// store and the bundle updater. Replaceable so that the settling rules can be
// exercised on their own.
struct ResolverSetupSteps {
  // Opens the bundle store under `store_root`; the bundle to serve, or none.
  std::function<std::optional<DownloadedBundle>(const std::filesystem::path& store_root)> open_store = {};
  // Starts the bundle updater; `served_id` is none for the embedded bundle.
  std::function<void(const std::optional<std::string>& served_id)> start_updater = {};
};

class Resolver final : public AssetSource {
 public:
  Resolver(const EmbeddedBundle& embedded, Settings settings, ResolverOptions options);
  Resolver(const EmbeddedBundle& embedded, Settings settings, ResolverOptions options, ResolverSetupSteps steps);
  ~Resolver() override;
  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;

  void setup() override;
  [[nodiscard]] std::optional<std::string> get(std::string_view key) override;
  void iterate(const std::function<void(std::string_view key, std::string_view content)>& visit) override;
  [[nodiscard]] std::vector<std::string> script_hashes(std::string_view document_key) override;

  // Set-up's offer; returns what the process serves from now on (none for the
  // embedded bundle).
  const std::optional<DownloadedBundle>& settle(std::optional<DownloadedBundle> offer);

 private:
  const std::optional<DownloadedBundle>& resolve();

  struct State;
  std::unique_ptr<State> m_state;
};

// Serves the embedded bundle only.
class EmbeddedSource final : public AssetSource {
 public:
  explicit EmbeddedSource(const EmbeddedBundle& embedded) : m_embedded(embedded) {}

  void setup() override {}
  [[nodiscard]] std::optional<std::string> get(std::string_view key) override;
  void iterate(const std::function<void(std::string_view key, std::string_view content)>& visit) override;
  [[nodiscard]] std::vector<std::string> script_hashes(std::string_view document_key) override;

 private:
  const EmbeddedBundle& m_embedded;
};

// The file of a downloaded bundle that `key` names, or nullopt when the key
// leaves the bundle directory (parent references, drive prefixes).
[[nodiscard]] std::optional<std::filesystem::path> bundle_file_path(const std::filesystem::path& directory,
                                                                    std::string_view key);

}  // namespace gw::ota
