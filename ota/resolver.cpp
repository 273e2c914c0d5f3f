#include "ota/resolver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <utility>

#include "base/log.h"
#include "base/paths.h"
#include "ota/store.h"
#include "ota/updater.h"

namespace gw::ota {
namespace fs = std::filesystem;

namespace {

bool is_drive_prefix(std::string_view component) {
  return component.size() == 2 && component[1] == ':' &&
         ((component[0] >= 'a' && component[0] <= 'z') || (component[0] >= 'A' && component[0] <= 'Z'));
}

std::optional<std::string> read_regular_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> content;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[64 * 1024];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
    if (n == 0) content = std::move(bytes);
  }
  ::close(fd);
  return content;
}

void iterate_embedded(const EmbeddedBundle& embedded,
                      const std::function<void(std::string_view, std::string_view)>& visit) {
  for (const auto& file : embedded.files) {
    if (auto content = decompress(file)) visit(file.key, *content);
  }
}

std::vector<std::string> embedded_hashes(const EmbeddedBundle& embedded) {
  return {embedded.script_hashes.begin(), embedded.script_hashes.end()};
}

}  // namespace

std::optional<fs::path> bundle_file_path(const fs::path& directory, std::string_view key) {
  if (key.find('\0') != std::string_view::npos) return std::nullopt;
  while (!key.empty() && key.front() == '/') key.remove_prefix(1);
  fs::path path = directory;
  while (!key.empty()) {
    const auto slash = key.find('/');
    const auto component = key.substr(0, slash);
    key = slash == std::string_view::npos ? std::string_view() : key.substr(slash + 1);
    if (component.empty() || component == ".") continue;
    if (component == ".." || is_drive_prefix(component)) return std::nullopt;
    path /= component;
  }
  return path;
}

struct Resolver::State {
  State(const EmbeddedBundle& e, Settings s, ResolverOptions o, ResolverSetupSteps st)
      : embedded(e), settings(std::move(s)), options(std::move(o)), steps(std::move(st)) {}

  const EmbeddedBundle& embedded;
  const Settings settings;
  const ResolverOptions options;
  ResolverSetupSteps steps;

  std::mutex mutex;
  std::condition_variable settled_cv;
  // Written once under the mutex; read without it after `settled` is seen.
  std::atomic<bool> settled = false;
  std::optional<DownloadedBundle> served;

  std::optional<fs::path> store_root;
  std::unique_ptr<Updater> updater;
};

Resolver::Resolver(const EmbeddedBundle& embedded, Settings settings, ResolverOptions options)
    : Resolver(embedded, std::move(settings), std::move(options), ResolverSetupSteps{}) {}

Resolver::Resolver(const EmbeddedBundle& embedded, Settings settings, ResolverOptions options, ResolverSetupSteps steps)
    : m_state(std::make_unique<State>(embedded, std::move(settings), std::move(options), std::move(steps))) {
  State& state = *m_state;
  if (!state.steps.open_store) {
    state.steps.open_store = [&state](const fs::path& store_root) {
      state.store_root = store_root;
      return Store::open(store_root, state.settings);
    };
  }
  if (!state.steps.start_updater) {
    state.steps.start_updater = [&state](const std::optional<std::string>& served_id) {
      if (!state.store_root) return;
      state.updater = std::make_unique<Updater>(
          Store(*state.store_root / state.settings.embedded_bundle_id, state.settings.runtime_id), state.settings,
          served_id, UpdaterOptions{.first_check_delay = state.options.first_check_delay});
      if (!state.updater->start()) state.updater.reset();
    };
  }
}

Resolver::~Resolver() = default;

void Resolver::setup() {
  auto data_dir = m_state->options.data_dir ? m_state->options.data_dir() : paths::data_dir();
  if (!data_dir.ok()) {
    log::warn("ota: no app data dir, serving the embedded bundle: " + data_dir.message());
    settle(std::nullopt);
    return;
  }
  std::optional<DownloadedBundle> found;
  if (m_state->steps.open_store) found = m_state->steps.open_store(*data_dir / "ota");
  const auto& served = settle(std::move(found));
  if (m_state->steps.start_updater) {
    m_state->steps.start_updater(served ? std::optional<std::string>(served->id) : std::nullopt);
  }
}

const std::optional<DownloadedBundle>& Resolver::settle(std::optional<DownloadedBundle> offer) {
  std::lock_guard lock(m_state->mutex);
  if (!m_state->settled.load(std::memory_order_relaxed)) {
    m_state->served = std::move(offer);
    m_state->settled.store(true, std::memory_order_release);
  } else {
    log::warn("ota: setup finished after requests settled on the embedded bundle");
  }
  m_state->settled_cv.notify_all();
  return m_state->served;
}

const std::optional<DownloadedBundle>& Resolver::resolve() {
  if (m_state->settled.load(std::memory_order_acquire)) return m_state->served;
  std::unique_lock lock(m_state->mutex);
  const auto deadline = std::chrono::steady_clock::now() + m_state->options.settle_budget;
  while (!m_state->settled.load(std::memory_order_relaxed)) {
    if (m_state->settled_cv.wait_until(lock, deadline) == std::cv_status::timeout) break;
  }
  if (!m_state->settled.load(std::memory_order_relaxed)) {
    m_state->served.reset();
    m_state->settled.store(true, std::memory_order_release);
    m_state->settled_cv.notify_all();
  }
  return m_state->served;
}

std::optional<std::string> Resolver::get(std::string_view key) {
  const auto& served = resolve();
  if (!served) return m_state->embedded.get(key);
  auto path = bundle_file_path(served->directory, key);
  if (!path) return std::nullopt;
  return read_regular_file(*path);
}

void Resolver::iterate(const std::function<void(std::string_view key, std::string_view content)>& visit) {
  const auto& served = resolve();
  if (!served) {
    iterate_embedded(m_state->embedded, visit);
    return;
  }
  std::vector<std::pair<std::string, fs::path>> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(served->directory, ec), end; !ec && it != end; it.increment(ec)) {
    const auto status = it->symlink_status(ec);
    if (ec) break;
    if (fs::is_regular_file(status)) {
      files.emplace_back("/" + it->path().lexically_relative(served->directory).generic_string(), it->path());
    }
  }
  std::sort(files.begin(), files.end());
  for (const auto& [key, path] : files) {
    if (auto content = read_regular_file(path)) visit(key, *content);
  }
}

std::vector<std::string> Resolver::script_hashes(std::string_view document_key) {
  const auto& served = resolve();
  if (!served) return embedded_hashes(m_state->embedded);
  auto it = served->csp_script_hashes.find(document_key);
  if (it == served->csp_script_hashes.end()) return {};
  return it->second;
}

std::optional<std::string> EmbeddedSource::get(std::string_view key) { return m_embedded.get(key); }

void EmbeddedSource::iterate(const std::function<void(std::string_view key, std::string_view content)>& visit) {
  iterate_embedded(m_embedded, visit);
}

std::vector<std::string> EmbeddedSource::script_hashes(std::string_view) { return embedded_hashes(m_embedded); }

std::unique_ptr<AssetSource> make_asset_source(const EmbeddedBundle& embedded, Settings settings,
                                               ResolverOptions options) {
  auto valid = validated(std::move(settings));
  if (!valid) return std::make_unique<EmbeddedSource>(embedded);
  return std::make_unique<Resolver>(embedded, std::move(*valid), std::move(options));
}

}  // namespace gw::ota
