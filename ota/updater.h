// The bundle updater: a background thread ("ota-updater") that asks the
// release server which bundle this native runtime should serve, and when that
// differs from what the next launch would serve, downloads the signed archive
// into memory, hashing it as it arrives, and only once its signature holds
// unpacks it into the bundle store, installs it and stages it. A release may
// also point back to the embedded bundle. Nothing changes in the running
// process: whatever it stages is served from the next launch.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "base/result.h"
#include "ota/http.h"
#include "ota/settings.h"
#include "ota/store.h"

namespace gw::ota {

inline constexpr std::size_t kManifestLimit = 64 * 1024;
inline constexpr std::size_t kArchiveLimit = 64 * 1024 * 1024;

// The release server's answer for this runtime.
struct Manifest {
  std::string runtime;
  std::string bundle;
  std::string url;
  std::string signature;  // base64 of a minisign signature file
};

[[nodiscard]] Result<Manifest> parse_manifest(std::string_view json);

struct CheckOutcome {
  // Busy: another process held the store's lock, so this check was skipped.
  enum class Kind { Nothing, Embedded, Bundle, Busy };
  Kind kind = Kind::Nothing;
  std::string bundle;  // for Kind::Bundle

  friend bool operator==(const CheckOutcome&, const CheckOutcome&) = default;
};

struct UpdaterOptions {
  std::chrono::milliseconds first_check_delay = std::chrono::seconds(5);
  std::chrono::milliseconds interval = std::chrono::seconds(1800);
  HttpOptions http = {};
};

class Updater {
 public:
  Updater(Store store, Settings settings, std::optional<std::string> served_id, UpdaterOptions options = {});
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // One full pass: manifest, decision, and download, verification, unpacking,
  // installation and staging when needed.
  [[nodiscard]] Result<CheckOutcome> check();

  // Starts the thread that checks after the first delay and then on every
  // interval, logging each result; false (and a warning) when it cannot run.
  bool start();

 private:
  Result<CheckOutcome> download_and_install(const Manifest& manifest, const std::string& target);
  Result<std::string> fetch_archive(const std::string& url, const BodySink& observe);
  void run();
  bool sleep_for(std::chrono::milliseconds duration);

  Store m_store;
  const Settings m_settings;
  const std::optional<std::string> m_served_id;
  const UpdaterOptions m_options;

  std::mutex m_mutex;
  std::condition_variable_any m_wake;
  std::stop_source m_stop;
  std::thread m_thread;
};

}  // namespace gw::ota
