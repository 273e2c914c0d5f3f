// Installer updates on Linux. A per-user installation keeps each version of
// the program in a folder of its own under one root, with a `current` link
// naming the version that starts:
//
//   ~/.local/lib/gradewise/0.0.41/bin/gradewise
//   ~/.local/lib/gradewise/0.0.42/bin/gradewise
//   ~/.local/lib/gradewise/current -> 0.0.42
//
// Such an installation updates itself: the update feed names the newest
// version and its signed archive; the archive is verified in memory and
// unpacked beside the running version. `current` names only a version that
// has started: an installed update is on trial, and the next start through
// `current` (the old version) hands the process over to it. The new version
// takes `current` by renaming a new link over it once its start-up is
// through, and then removes the old one. When it never gets that far (it is
// no program, lacks a library, crashes), the start after that finds the trial
// already tried, runs the old version on and never offers the new one again.
//
// The updater keeps a record beside the versions (`.updates.json`) of the
// folders it placed, the version on trial and the versions that failed to
// start; it removes only folders it knows to be its own. A system-wide
// installation from the Debian package belongs to the package manager, and
// any other copy (a build folder) is left alone: the updater is off for both.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "ota/http.h"

namespace gw::ota {

inline constexpr std::size_t kFeedLimit = 64 * 1024;
inline constexpr std::size_t kInstallerArchiveLimit = 256 * 1024 * 1024;
// The feed's entry for this platform.
inline constexpr std::string_view kLinuxTarget = "linux-x86_64";
// An installer's trusted comment is this followed by its version, so that
// neither a bundle archive signed with the same key nor another version's
// installer can pass as the one the feed names.
inline constexpr std::string_view kInstallerCommentPrefix = "gradewise installer ";

// A semantic version (MAJOR.MINOR.PATCH, optional pre-release and build
// parts). Its text is also a safe single folder name.
struct SemVer {
  unsigned long long major = 0;
  unsigned long long minor = 0;
  unsigned long long patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers
};

[[nodiscard]] std::optional<SemVer> parse_semver(std::string_view text);
// Precedence as semantic versioning orders it; build metadata does not count.
[[nodiscard]] int compare(const SemVer& a, const SemVer& b);

struct FeedEntry {
  std::string url;
  std::string signature;  // base64 of a minisign signature file
};

// The release server's update feed.
struct Feed {
  std::string version;
  std::string notes;
  std::string pub_date;
  std::map<std::string, FeedEntry> platforms;
  std::optional<FeedEntry> everywhere;  // the top-level url and signature
};

[[nodiscard]] Result<Feed> parse_feed(std::string_view json);

struct AvailableUpdate {
  std::string version;
  std::string notes;
  std::string pub_date;
  FeedEntry entry;
};

// The update the feed offers over `current`, taking the first of `targets`
// that the feed lists (the top-level entry when it lists no platforms), or
// nullopt when the feed's version is not newer.
[[nodiscard]] Result<std::optional<AvailableUpdate>> pick_update(const Feed& feed, std::string_view current,
                                                                 const std::vector<std::string>& targets);

// Where a per-user installation lives.
struct UserInstall {
  std::filesystem::path root;                       // holds the version folders and `current`
  std::string version;                              // the running version's folder
  std::filesystem::path program = "bin/gradewise";  // inside a version folder
};

struct Installation {
  enum class Kind { PerUser, Package, Unmanaged };
  Kind kind = Kind::Unmanaged;
  std::optional<UserInstall> user;  // for Kind::PerUser
};

// Tells from the running program's resolved path how it was installed:
// <root>/<version>/bin/<name> beside a `current` link is a per-user
// installation; a program under /usr belongs to the package manager.
[[nodiscard]] Installation detect_installation(const std::filesystem::path& program);

// The program that a start through `current` runs.
[[nodiscard]] std::filesystem::path current_program(const UserInstall& install);

// What the updater knows of the folders under an installation's root.
struct InstallRecord {
  struct Trial {
    std::string version;       // installed, not yet started to the end of start-up
    std::string previous;      // what `current` names meanwhile: the way back
    bool handed_over = false;  // a start of `previous` has handed over to it
  };
  std::vector<std::string> placed;  // version folders the updater made
  std::optional<Trial> trial;
  std::vector<std::string> failed;  // versions that did not start; never offered again
};

// A missing or unreadable record reads as an empty one.
[[nodiscard]] InstallRecord read_record(const std::filesystem::path& root);
[[nodiscard]] Result<void> write_record(const std::filesystem::path& root, const InstallRecord& record);

// Whether `program` is a file this system can run: a regular file, executable
// by this user, that is an ELF program or a script naming its interpreter.
[[nodiscard]] Result<void> check_runnable(const std::filesystem::path& program);

// Unpacks a verified archive into <root>/<version>, complete and flushed
// before it gets that name. The archive must hold a runnable program and
// say it is `version` (its install.sh names it), which must be newer than
// the running one. Never touches the running version's folder, nor a folder
// of that name the updater did not make; a failure leaves nothing behind.
[[nodiscard]] Result<void> place_version(const UserInstall& install, std::string_view version,
                                         std::string_view archive);

// Puts a placed <root>/<version> on trial, once its program is known to be
// runnable: the next start runs it, and `current` names it once it has
// started.
[[nodiscard]] Result<void> install_version(const UserInstall& install, std::string_view version);

// What a start of a per-user installation does before anything else.
struct StartDecision {
  // Set when a version on trial is to run instead of this one: the start
  // goes on with this program.
  std::optional<std::filesystem::path> hand_over_to;
};

// Called once this copy is the running one, before its window. The version
// `current` names hands over to a version on trial the first time; when it
// finds that it already did, and the trial never got through start-up, the
// trial has failed: this version runs on.
[[nodiscard]] StartDecision begin_start(const UserInstall& install);

// The version on trial cannot start (the hand-over failed, or its own
// start-up did): it is marked failed, and `current` still names the version
// that starts next.
void abandon_trial(const UserInstall& install);

// Once this version's start-up is through: a version on trial takes
// `current`; then the version folders the updater made or replaced and
// anything a stopped update left behind are removed. Does nothing more when
// the running version is not the one `current` names. Other folders (the
// user's) are never touched.
void finish_start(const UserInstall& install);

struct InstallerUpdaterOptions {
  std::string feed_url;
  std::string public_key;  // base64 of a minisign public key file
  std::string current_version;
  std::vector<std::string> targets = {std::string(kLinuxTarget)};
  UserInstall install;
  HttpOptions http = {};
};

// The updater component the web client drives through its commands. It keeps
// the update its last check found until it is installed; calls may come from
// several worker threads and are taken one at a time.
class InstallerUpdater {
 public:
  explicit InstallerUpdater(InstallerUpdaterOptions options) : m_options(std::move(options)) {}

  // Status 204, a version not newer than this one, or one that failed to
  // start before: nullopt.
  [[nodiscard]] Result<std::optional<AvailableUpdate>> check();
  // Downloads and verifies the checked update and places it beside the
  // running version.
  [[nodiscard]] Result<void> download(std::string_view version);
  // Installs a placed update; it runs from the next start.
  [[nodiscard]] Result<void> install(std::string_view version);
  [[nodiscard]] Result<void> download_and_install(std::string_view version);

  // Cancels the request in progress and every later one: the program is
  // closing, and must not wait for a download to end. Safe from any thread.
  void cancel() { m_stop.request_stop(); }

  [[nodiscard]] const UserInstall& installation() const { return m_options.install; }

 private:
  Result<void> download_locked(std::string_view version);
  Result<HttpResponse> get(const std::string& url, std::size_t limit, const std::string& too_large);

  const InstallerUpdaterOptions m_options;
  std::stop_source m_stop;
  std::mutex m_mutex;
  std::optional<AvailableUpdate> m_update;
  bool m_placed = false;
};

}  // namespace gw::ota
