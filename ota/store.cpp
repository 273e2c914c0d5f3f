#include "ota/store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "base/log.h"
#include "base/text.h"
#include "ota/durable.h"

namespace gw::ota {
namespace fs = std::filesystem;

namespace {

Result<std::string> read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return diagnostic(std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return diagnostic(std::strerror(errno));
  return text.str();
}

Error error_of(const std::error_code& ec) { return diagnostic(ec.message()); }

Result<std::string> string_member(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end()) return diagnostic(std::string("missing member ") + name);
  if (!it->is_string()) return diagnostic(std::string("member ") + name + " is not a string");
  return it->get<std::string>();
}

}  // namespace

Result<Metadata> parse_metadata(std::string_view json) {
  auto unreadable = [](const std::string& why) { return diagnostic("unreadable ota.json: " + why); };
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(json);
  } catch (const nlohmann::json::exception& e) {
    return unreadable(e.what());
  }
  if (!doc.is_object()) return unreadable("not a JSON object");
  Metadata metadata;
  auto runtime = string_member(doc, "runtime");
  if (!runtime) return unreadable(runtime.message());
  auto bundle = string_member(doc, "bundle");
  if (!bundle) return unreadable(bundle.message());
  metadata.runtime = std::move(*runtime);
  metadata.bundle = std::move(*bundle);
  if (auto hashes = doc.find("cspScriptHashes"); hashes != doc.end()) {
    if (!hashes->is_object()) return unreadable("member cspScriptHashes is not an object");
    for (const auto& [document, tokens] : hashes->items()) {
      if (!tokens.is_array()) return unreadable("script hashes of " + document + " are not a list");
      auto& list = metadata.csp_script_hashes[document];
      for (const auto& token : tokens) {
        if (!token.is_string()) return unreadable("script hashes of " + document + " are not all strings");
        list.push_back(token.get<std::string>());
      }
    }
  }
  return metadata;
}

std::optional<std::string> read_pointer(const fs::path& file) {
  auto text = read_whole(file);
  if (!text) return std::nullopt;
  std::string id(text::trimmed(*text));
  if (!is_bundle_id(id)) return std::nullopt;
  return id;
}

Result<DownloadedBundle> load_bundle(const fs::path& directory, std::string_view runtime_id,
                                     std::string_view bundle_id) {
  auto text = GW_TRY(read_whole(directory / "ota.json"));
  auto metadata = GW_TRY(parse_metadata(text));
  if (metadata.runtime != runtime_id) {
    return diagnostic("bundle is for runtime " + metadata.runtime + ", not " + std::string(runtime_id));
  }
  if (metadata.bundle != bundle_id) {
    return diagnostic("expected bundle " + std::string(bundle_id) + ", found " + metadata.bundle);
  }
  std::error_code ec;
  if (!fs::is_regular_file(directory / "index.html", ec)) return diagnostic("bundle has no index.html");
  return DownloadedBundle{
      .id = std::string(bundle_id), .directory = directory, .csp_script_hashes = std::move(metadata.csp_script_hashes)};
}

Store::Store(fs::path directory, std::string runtime_id)
    : m_directory(std::move(directory)), m_runtime_id(std::move(runtime_id)) {}

StoreLock::~StoreLock() {
  if (m_fd >= 0) ::close(m_fd);
}

Result<std::optional<StoreLock>> StoreLock::try_take(const fs::path& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return diagnostic(directory.string() + ": " + std::strerror(errno));
  StoreLock lock(fd);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::optional<StoreLock>();
    if (errno != EINTR) return diagnostic(directory.string() + ": " + std::strerror(errno));
  }
  return std::optional<StoreLock>(std::move(lock));
}

std::optional<DownloadedBundle> Store::open(const fs::path& store_root, const Settings& settings) {
  const fs::path directory = store_root / settings.embedded_bundle_id;
  std::error_code ec;
  for (fs::directory_iterator it(store_root, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename() == settings.embedded_bundle_id) continue;
    std::error_code ignored;
    if (!fs::is_directory(it->symlink_status(ignored))) {
      fs::remove(it->path(), ignored);
      continue;
    }
    // A store directory whose lock is held belongs to a program that still
    // runs; the first open after it ends removes it.
    auto lock = StoreLock::try_take(it->path());
    if (lock && !*lock) continue;
    fs::remove_all(it->path(), ignored);
  }

  if (!fs::is_directory(fs::symlink_status(directory, ec))) return std::nullopt;
  const fs::path current = directory / "current";
  auto lock = StoreLock::try_take(directory);
  if (lock && !*lock) {
    log::info("ota: another process is changing the bundle store; it stays as it is until the next launch");
    auto id = read_pointer(current);
    if (!id) return std::nullopt;
    auto bundle = load_bundle(directory / "bundles" / *id, settings.runtime_id, *id);
    if (!bundle) return std::nullopt;
    return std::move(*bundle);
  }

  const fs::path next = directory / "next";
  if (fs::exists(fs::symlink_status(next, ec))) {
    fs::rename(next, current, ec);
    if (ec) {
      log::warn("ota: could not apply the staged bundle: " + ec.message());
    } else {
      (void)sync_path(directory);
    }
  }

  std::optional<DownloadedBundle> found;
  if (auto id = read_pointer(current)) {
    auto bundle = load_bundle(directory / "bundles" / *id, settings.runtime_id, *id);
    if (bundle) {
      found = std::move(*bundle);
    } else {
      log::warn("ota: dropping bundle " + *id + ": " + bundle.message());
    }
  }
  if (!found) fs::remove(current, ec);

  fs::remove_all(directory / "staging", ec);
  fs::remove(directory / "next.tmp", ec);

  for (fs::directory_iterator it(directory / "bundles", ec), end; !ec && it != end; it.increment(ec)) {
    if (found && it->path().filename() == found->id) continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
  return found;
}

std::optional<std::string> Store::pending(const std::optional<std::string>& served) const {
  const fs::path next = m_directory / "next";
  std::error_code ec;
  if (fs::exists(fs::symlink_status(next, ec))) return read_pointer(next);
  return served;
}

bool Store::has_bundle(std::string_view id) const {
  return is_bundle_id(id) && load_bundle(m_directory / "bundles" / std::string(id), m_runtime_id, id).ok();
}

Result<std::optional<StoreLock>> Store::try_lock() const {
  GW_TRY(create_directories_durably(m_directory));
  return StoreLock::try_take(m_directory);
}

Result<void> Store::clear_next() {
  std::error_code ec;
  if (!fs::remove(m_directory / "next", ec)) return ec ? error_of(ec) : Result<void>();
  return sync_path(m_directory);
}

Result<fs::path> Store::prepare_staging() {
  const fs::path staging = m_directory / "staging";
  std::error_code ec;
  fs::remove_all(staging, ec);
  if (ec) return error_of(ec);
  GW_TRY(create_directories_durably(staging));
  return staging;
}

Result<void> Store::install(std::string_view id) {
  if (!is_bundle_id(id)) return diagnostic("invalid bundle id " + std::string(id));
  const fs::path staging = m_directory / "staging";
  GW_TRY(load_bundle(staging, m_runtime_id, id));

  const fs::path bundles = m_directory / "bundles";
  const fs::path target = bundles / std::string(id);
  std::error_code ec;
  // An old copy is first moved out of the way in one step, so that a crash
  // while deleting it can never leave a half-deleted directory under the
  // bundle's own name. The name is no bundle id, so the next open prunes it.
  const fs::path discarded = bundles / (".discarded-" + std::string(id));
  fs::remove_all(discarded, ec);
  if (ec) return error_of(ec);
  if (fs::exists(fs::symlink_status(target, ec))) {
    fs::rename(target, discarded, ec);
    if (ec) return error_of(ec);
    fs::remove_all(discarded, ec);
    if (ec) return error_of(ec);
  }
  if (auto made = create_directories_durably(bundles); !made) return made;
  fs::rename(staging, target, ec);
  if (ec) return error_of(ec);
  return sync_path(bundles);
}

Result<void> Store::stage(const std::optional<std::string>& id) {
  if (id && !is_bundle_id(*id)) return diagnostic("invalid bundle id " + *id);
  if (auto made = create_directories_durably(m_directory); !made) return made;
  const fs::path temp = m_directory / "next.tmp";
  if (auto written = write_durably(temp, id.value_or("")); !written) return written;
  std::error_code ec;
  fs::rename(temp, m_directory / "next", ec);
  if (ec) return error_of(ec);
  return sync_path(m_directory);
}

}  // namespace gw::ota
