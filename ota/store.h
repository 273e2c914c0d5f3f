// The bundle store: downloaded web client bundles kept under the per-user
// data folder's "ota" folder, in one store directory named by the embedded
// bundle id, with two pointer files that say which bundle this launch serves
// (`current`) and which the next launch serves (`next`). Pointers are written
// under a temporary name and renamed into place, so a crash at any moment
// leaves either the old or the new pointer; every bundle directory is
// validated against its ota.json before it is served. Whoever changes a
// store directory holds its lock, so two processes never work on the same
// files at once.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "ota/downloaded_bundle.h"
#include "ota/settings.h"

namespace gw::ota {

// The record inside every bundle (ota.json).
struct Metadata {
  std::string runtime;
  std::string bundle;
  std::map<std::string, std::vector<std::string>, std::less<>> csp_script_hashes;
};

[[nodiscard]] Result<Metadata> parse_metadata(std::string_view json);

// A pointer file's bundle id: the whole file trimmed, if it satisfies the
// bundle-id rule; none when the file is missing, unreadable, empty or invalid.
[[nodiscard]] std::optional<std::string> read_pointer(const std::filesystem::path& file);

// Validates `directory` as the bundle `bundle_id` built for `runtime_id`.
[[nodiscard]] Result<DownloadedBundle> load_bundle(const std::filesystem::path& directory, std::string_view runtime_id,
                                                   std::string_view bundle_id);

// An exclusive hold on one store directory (flock), released when destroyed.
// It binds other processes and other holders in this one alike.
class StoreLock {
 public:
  explicit StoreLock(int fd) : m_fd(fd) {}
  ~StoreLock();
  StoreLock(StoreLock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  StoreLock& operator=(StoreLock&&) = delete;
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

  // Takes the lock of `directory` without waiting; none while another holds it.
  [[nodiscard]] static Result<std::optional<StoreLock>> try_take(const std::filesystem::path& directory);

 private:
  int m_fd = -1;
};

class Store {
 public:
  Store(std::filesystem::path directory, std::string runtime_id);

  // Once per launch, before any other use: removes other store directories,
  // promotes `next`, validates `current`, and prunes everything but the
  // bundle it returns (none: serve the embedded bundle). Never fails. While
  // another process holds the store's lock it changes nothing and serves
  // the bundle `current` names, if that is valid.
  static std::optional<DownloadedBundle> open(const std::filesystem::path& store_root, const Settings& settings);

  [[nodiscard]] const std::filesystem::path& directory() const { return m_directory; }

  // Creates the store directory if needed and takes its lock; none while
  // another holds it. The writing operations below are called under it.
  [[nodiscard]] Result<std::optional<StoreLock>> try_lock() const;

  // What the next launch serves: `next` if it exists, else `served`.
  [[nodiscard]] std::optional<std::string> pending(const std::optional<std::string>& served) const;
  [[nodiscard]] bool has_bundle(std::string_view id) const;
  [[nodiscard]] Result<void> clear_next();
  [[nodiscard]] Result<std::filesystem::path> prepare_staging();
  // Validates `staging/` as bundle `id` and moves it to `bundles/<id>`.
  [[nodiscard]] Result<void> install(std::string_view id);
  // Makes the next launch serve `id`, or the embedded bundle for none.
  [[nodiscard]] Result<void> stage(const std::optional<std::string>& id);

 private:
  std::filesystem::path m_directory;
  std::string m_runtime_id;
};

}  // namespace gw::ota
