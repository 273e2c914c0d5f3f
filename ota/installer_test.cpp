#include "ota/installer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "ota/testing/release_fixture.h"

namespace {

namespace fs = std::filesystem;
using gw::ota::AvailableUpdate;
using gw::ota::Installation;
using gw::ota::InstallerUpdater;
using gw::ota::UserInstall;
using namespace gw::ota::testing;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using Kind = ArchiveEntry::Kind;

TEST(SemVerTest, OrdersVersionsAsSemanticVersioningDoes) {
  const struct {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"0.0.41", "0.0.41", 0},
      {"0.0.42", "0.0.41", 1},
      {"0.0.10", "0.0.9", 1},  // numbers, not text
      {"0.1.0", "0.0.99", 1},
      {"2.0.0", "10.0.0", -1},
      {"1.0.0-rc.1", "1.0.0", -1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.beta", "1.0.0-beta", -1},
      {"1.0.0-2", "1.0.0-11", -1},
      {"1.0.0-11", "1.0.0-alpha", -1},  // numeric identifiers come first
      {"1.0.0+build.7", "1.0.0", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    const auto a = gw::ota::parse_semver(c.a);
    const auto b = gw::ota::parse_semver(c.b);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(gw::ota::compare(*a, *b), c.order);
    EXPECT_EQ(gw::ota::compare(*b, *a), -c.order);
  }
}

TEST(SemVerTest, RefusesWhatIsNotASemanticVersion) {
  for (const char* text : {"", "0.0", "0.0.41.1", "01.0.0", "1.0.0-", "1.0.0-01", "1.0.0-a..b", "v1.0.0", "1.0.0+",
                           "../1.0.0", "1.0.0/x", "1.0.0 ", "1.-1.0", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(gw::ota::parse_semver(text)) << text;
  }
}

// The feed members a case changes, over a valid feed for version 0.0.42.
struct FeedCase {
  const char* name;
  nlohmann::json feed;
  std::vector<std::string> targets;
  std::optional<std::string> url;  // the installer picked; nullopt: no update
  const char* error = nullptr;     // part of the error message
};

nlohmann::json entry(const std::string& url) { return {{"url", url}, {"signature", "c2ln"}}; }

TEST(UpdateFeedTest, PicksTheInstallerForThisPlatform) {
  const std::vector<std::string> linux_targets = {"linux-x86_64"};
  const std::vector<std::string> windows_targets = {"windows-x86_64-nsis", "windows-x86_64"};
  const FeedCase cases[] = {
      {"the running version",
       {{"version", "0.0.41"}, {"platforms", {{"linux-x86_64", entry("L")}}}},
       linux_targets,
       std::nullopt},
      {"an older version",
       {{"version", "0.0.9"}, {"platforms", {{"linux-x86_64", entry("L")}}}},
       linux_targets,
       std::nullopt},
      {"a newer version",
       {{"version", "0.0.42"},
        {"notes", "Faster"},
        {"pub_date", "2026-12-01T10:00:00Z"},
        {"platforms", {{"windows-x86_64", entry("W")}, {"linux-x86_64", entry("L")}}}},
       linux_targets,
       "L"},
      {"the first key wins",
       {{"version", "0.0.42"}, {"platforms", {{"windows-x86_64", entry("W")}, {"windows-x86_64-nsis", entry("N")}}}},
       windows_targets,
       "N"},
      {"the fallback key",
       {{"version", "0.0.42"}, {"platforms", {{"windows-x86_64", entry("W")}}}},
       windows_targets,
       "W"},
      {"one installer for all", {{"version", "0.0.42"}, {"url", "A"}, {"signature", "c2ln"}}, linux_targets, "A"},
      {"another platform only",
       {{"version", "0.0.42"}, {"platforms", {{"windows-x86_64", entry("W")}}}},
       linux_targets,
       std::nullopt,
       "no installer for linux-x86_64"},
      {"no installer at all", {{"version", "0.0.42"}}, linux_targets, std::nullopt, "no installer"},
      {"a version that is not one",
       {{"version", "latest"}, {"url", "A"}, {"signature", "c2ln"}},
       linux_targets,
       std::nullopt,
       "not a semantic version"},
      {"a number for the version", {{"version", 42}}, linux_targets, std::nullopt, "version must be a string"},
      {"an entry without signature",
       {{"version", "0.0.42"}, {"platforms", {{"linux-x86_64", {{"url", "L"}}}}}},
       linux_targets,
       std::nullopt,
       "needs a string signature"},
      {"platforms as a list",
       {{"version", "0.0.42"}, {"platforms", nlohmann::json::array()}},
       linux_targets,
       std::nullopt,
       "platforms must be an object"},
      {"notes as a number",
       {{"version", "0.0.42"}, {"notes", 1}, {"url", "A"}, {"signature", "c2ln"}},
       linux_targets,
       std::nullopt,
       "notes must be a string"},
      {"not an object", nlohmann::json::array({"0.0.42"}), linux_targets, std::nullopt, "not a JSON object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto feed = gw::ota::parse_feed(c.feed.dump());
    auto update = feed ? gw::ota::pick_update(*feed, "0.0.41", c.targets)
                       : gw::Result<std::optional<AvailableUpdate>>(feed.error());
    if (c.error) {
      ASSERT_FALSE(update);
      EXPECT_THAT(update.message(), HasSubstr(c.error));
      continue;
    }
    ASSERT_TRUE(update) << update.message();
    ASSERT_EQ(update->has_value(), c.url.has_value());
    if (!c.url) continue;
    EXPECT_EQ((*update)->version, "0.0.42");
    EXPECT_EQ((*update)->entry.url, *c.url);
  }
  EXPECT_FALSE(gw::ota::parse_feed("{\"version\":"));
}

TEST(InstallationTest, TellsHowTheRunningProgramWasInstalled) {
  TempDir temp;
  const fs::path root = temp.path() / "lib" / "gradewise";
  fs::create_directories(root / "0.0.41" / "bin");
  fs::create_directory_symlink("0.0.41", root / "current");
  const fs::path loose = temp.path() / "loose" / "nightly" / "bin";
  fs::create_directories(loose);

  const auto per_user = gw::ota::detect_installation(root / "0.0.41" / "bin" / "gradewise");
  ASSERT_EQ(per_user.kind, Installation::Kind::PerUser);
  EXPECT_EQ(per_user.user->root, root);
  EXPECT_EQ(per_user.user->version, "0.0.41");
  EXPECT_EQ(per_user.user->program, fs::path("bin/gradewise"));
  EXPECT_EQ(gw::ota::current_program(*per_user.user), root / "current" / "bin" / "gradewise");

  EXPECT_EQ(gw::ota::detect_installation("/usr/bin/gradewise").kind, Installation::Kind::Package);
  EXPECT_EQ(gw::ota::detect_installation("/usr/lib/gradewise/bin/gradewise").kind, Installation::Kind::Package);
  // No `current` beside it, or a folder that is not a version: not ours to update.
  EXPECT_EQ(gw::ota::detect_installation(temp.path() / "build" / "0.0.41" / "bin" / "gradewise").kind,
            Installation::Kind::Unmanaged);
  EXPECT_EQ(gw::ota::detect_installation(loose / "gradewise").kind, Installation::Kind::Unmanaged);
}

// How a test release is signed, named in the feed and sent.
struct Release {
  const SigningKey* signer = nullptr;            // the update key when null
  std::optional<std::string> comment = {};       // "gradewise installer <version>" when unset
  std::optional<std::string> feed_version = {};  // the version itself when unset
  ReleaseServer::Answer archive_answer = {};     // how the archive is sent; its body is filled in
};

class InstallerUpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_key.ok() && m_other_key.ok()) << "minisign could not make a key";
    write_file(root() / "0.0.41" / "bin" / "gradewise", "#!/bin/sh\necho 0.0.41\n");
    fs::create_directory_symlink("0.0.41", root() / "current");
  }

  fs::path root() const { return m_temp.path() / "gradewise"; }
  UserInstall install(const std::string& version = "0.0.41") const { return {.root = root(), .version = version}; }

  // The updater of the running version `version`.
  InstallerUpdater updater(const std::string& version = "0.0.41") {
    return InstallerUpdater({.feed_url = m_server.url("/gradewise/latest.json"),
                             .public_key = m_key.public_key_base64(),
                             .current_version = version,
                             .install = install(version),
                             .http = {.total = 20s, .stall = 2s}});
  }

  // What the per-user archive of `version` holds; its installer script names
  // the version, as the packaging writes it.
  static std::vector<ArchiveEntry> program_entries(const std::string& version, int perm = 0755,
                                                   const std::string& program = "#!/bin/sh\necho ") {
    return {{.path = "bin", .kind = Kind::Directory},
            {.path = "bin/gradewise", .content = program + version + "\n", .perm = perm},
            {.path = "share/applications/com.brightfold.gradewise.desktop", .content = "[Desktop Entry]\n"},
            {.path = "install.sh", .content = "#!/bin/sh\nset -eu\nversion=" + version + "\n", .perm = 0755}};
  }

  // Base64 of a minisign signature over `data` whose trusted comment is `comment`.
  std::string sign_as(const SigningKey& signer, const std::string& data, const std::string& comment) {
    const fs::path file = m_temp.path() / "signed";
    write_file(file, data);
    const fs::path signature = m_temp.path() / "signed.minisig";
    if (!run_program({"minisign", "-S", "-s", signer.secret_path(), "-m", file.string(), "-x", signature.string(), "-t",
                      comment})) {
      return {};
    }
    return base64(read_file(signature));
  }

  // Publishes `entries` as version `version`'s archive and names it in the feed.
  void publish(const std::string& version, const std::vector<ArchiveEntry>& entries, Release release = {}) {
    const std::string archive = make_tar_gz(entries);
    const std::string path = "/gradewise/gradewise-" + version + ".tar.gz";
    release.archive_answer.body = archive;
    m_server.set(path, release.archive_answer);
    const std::string signature = sign_as(release.signer ? *release.signer : m_key, archive,
                                          release.comment.value_or("gradewise installer " + version));
    const nlohmann::json feed = {
        {"version", release.feed_version.value_or(version)},
        {"platforms", {{"linux-x86_64", {{"url", m_server.url(path)}, {"signature", signature}}}}}};
    m_server.set("/gradewise/latest.json", {.body = feed.dump()});
  }

  fs::path current() const { return fs::read_symlink(root() / "current"); }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir m_temp;
  SigningKey m_key{m_temp.path() / "key"};
  SigningKey m_other_key{m_temp.path() / "other-key"};
  ReleaseServer m_server;
};

TEST_F(InstallerUpdaterTest, InstallsANewerVersionBesideTheRunningOneAndSwitchesCurrentOnceItHasStarted) {
  publish("0.0.42", program_entries("0.0.42"));
  auto component = updater();
  auto update = component.check();
  ASSERT_TRUE(update) << update.message();
  ASSERT_TRUE(update->has_value());
  EXPECT_EQ((*update)->version, "0.0.42");

  auto done = component.download_and_install("0.0.42");
  ASSERT_TRUE(done) << done.message();
  const fs::path program = root() / "0.0.42" / "bin" / "gradewise";
  EXPECT_EQ(read_file(program), "#!/bin/sh\necho 0.0.42\n");
  struct stat info {};
  ASSERT_EQ(::stat(program.c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IXUSR, 0u) << "the program lost its executable bit";
  // `current` names only a version that has started.
  EXPECT_EQ(current(), fs::path("0.0.41"));
  EXPECT_EQ(read_file(root() / "0.0.41" / "bin" / "gradewise"), "#!/bin/sh\necho 0.0.41\n");
  EXPECT_EQ(entries(), (std::vector<std::string>{".updates.json", "0.0.41", "0.0.42", "current"}));

  // A page reloaded before the restart finds the same update again; the
  // installed folder is kept rather than replaced.
  struct stat placed {};
  ASSERT_EQ(::stat((root() / "0.0.42").c_str(), &placed), 0);
  ASSERT_TRUE(component.check());
  done = component.download_and_install("0.0.42");
  ASSERT_TRUE(done) << done.message();
  struct stat again {};
  ASSERT_EQ(::stat((root() / "0.0.42").c_str(), &again), 0);
  EXPECT_EQ(again.st_ino, placed.st_ino);

  // The next start through `current` hands over to it; once started, it
  // takes `current` and removes the version it replaced.
  const auto decision = gw::ota::begin_start(install());
  ASSERT_TRUE(decision.hand_over_to);
  EXPECT_EQ(*decision.hand_over_to, program);
  EXPECT_FALSE(gw::ota::begin_start(install("0.0.42")).hand_over_to);
  gw::ota::finish_start(install("0.0.42"));
  EXPECT_EQ(current(), fs::path("0.0.42"));
  EXPECT_EQ(read_file(root() / "current" / "bin" / "gradewise"), "#!/bin/sh\necho 0.0.42\n");
  EXPECT_EQ(entries(), (std::vector<std::string>{".updates.json", "0.0.42", "current"}));
  EXPECT_FALSE(gw::ota::begin_start(install("0.0.42")).hand_over_to);
}

TEST_F(InstallerUpdaterTest, DownloadsThenInstallsInTwoSteps) {
  publish("0.0.42", program_entries("0.0.42"));
  auto component = updater();
  ASSERT_TRUE(component.check());
  EXPECT_FALSE(component.install("0.0.42")) << "installed before it was downloaded";
  ASSERT_TRUE(component.download("0.0.42"));
  EXPECT_FALSE(gw::ota::read_record(root()).trial);
  EXPECT_FALSE(gw::ota::begin_start(install()).hand_over_to);
  ASSERT_TRUE(component.install("0.0.42"));
  const auto trial = gw::ota::read_record(root()).trial;
  ASSERT_TRUE(trial);
  EXPECT_EQ(trial->version, "0.0.42");
  EXPECT_EQ(trial->previous, "0.0.41");
  EXPECT_EQ(current(), fs::path("0.0.41"));
}

// A feed read over HTTPS names its installer over HTTPS, and no feed sends
// the updater anywhere but HTTP or HTTPS; what a refused feed says is logged
// on one line.
TEST_F(InstallerUpdaterTest, TheFeedNamesNoInstallerWeakerThanItself) {
  TestCertificate certificate(m_temp.path() / "tls");
  ASSERT_TRUE(certificate.ok()) << "openssl could not make a certificate";
  ReleaseServer secure(&certificate);
  const std::string archive = make_tar_gz(program_entries("0.0.42"));
  for (auto* server : {&m_server, &secure}) server->set("/i.tar.gz", {.body = archive});
  const struct {
    const char* name;
    std::string feed_url;
    std::string installer_url;
    std::string version;
    std::string refusal;  // empty when the update is found
  } cases[] = {
      {"https feed, https installer", secure.url("/latest.json"), secure.url("/i.tar.gz"), "0.0.42", ""},
      {"https feed, plain http installer", secure.url("/latest.json"), m_server.url("/i.tar.gz"), "0.0.42",
       "refused the plain-HTTP installer address named over HTTPS: " + m_server.url("/i.tar.gz")},
      {"plain feed, file installer", m_server.url("/latest.json"), "file:///etc/passwd", "0.0.42",
       "the installer address is neither HTTP nor HTTPS: file:///etc/passwd"},
      {"a version forging a log line", m_server.url("/latest.json"), m_server.url("/i.tar.gz"),
       "0.0.42\nota: version 9.9.9 starts from the next launch",
       "the update feed's version 0.0.42\\nota: version 9.9.9 starts from the next launch is not a semantic "
       "version"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const nlohmann::json feed = {
        {"version", c.version},
        {"platforms", {{"linux-x86_64", {{"url", c.installer_url}, {"signature", m_key.sign(archive)}}}}}};
    for (auto* server : {&m_server, &secure}) server->set("/latest.json", {.body = feed.dump()});
    InstallerUpdater component({.feed_url = c.feed_url,
                                .public_key = m_key.public_key_base64(),
                                .current_version = "0.0.41",
                                .install = install(),
                                .http = {.total = 20s, .stall = 2s, .ca_file = certificate.cert_path()}});
    const int plain_fetches = m_server.count("/i.tar.gz");
    auto update = component.check();
    if (c.refusal.empty()) {
      ASSERT_TRUE(update) << update.message();
      EXPECT_TRUE(update->has_value());
      continue;
    }
    ASSERT_FALSE(update);
    EXPECT_EQ(update.message(), c.refusal);
    EXPECT_FALSE(component.download("0.0.42"));
    EXPECT_EQ(m_server.count("/i.tar.gz"), plain_fetches);
    EXPECT_EQ(entries(), (std::vector<std::string>{"0.0.41", "current"}));
  }
}

TEST(UpdateFeedTest, WhatTheFeedSaysIsEscapedInItsErrors) {
  const struct {
    std::string feed;
    std::string message;
  } cases[] = {
      {R"({"version":"0.0.42","platforms":{"linux\u001b[2J":5}})",
       "malformed update feed: platform linux\\x1B[2J must be an object"},
      {"{\"version\xC2\x9B\": tru\xC2\x9B}", "malformed update feed: "},
  };
  for (const auto& c : cases) {
    auto feed = gw::ota::parse_feed(c.feed);
    ASSERT_FALSE(feed);
    EXPECT_THAT(feed.message(), ::testing::StartsWith(c.message));
    EXPECT_EQ(feed.message().find_first_of("\x1B\n"), std::string::npos) << feed.message();
    EXPECT_EQ(feed.message().find("\xC2\x9B"), std::string::npos) << feed.message();
    EXPECT_TRUE(gw::text::is_valid_utf8(feed.message())) << feed.message();
  }
}

TEST_F(InstallerUpdaterTest, NoUpdateLeavesEverythingAsItIs) {
  const struct {
    const char* name;
    ReleaseServer::Answer feed;
    bool fails;
  } cases[] = {
      {"204", {.status = 204}, false},
      {"the running version", {.body = R"({"version":"0.0.41","url":"u","signature":"s"})"}, false},
      {"404", {.status = 404}, true},
      {"a malformed feed", {.body = "<html>latest</html>"}, true},
      {"a feed for another platform",
       {.body = R"({"version":"0.0.42","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})"},
       true},
      {"a feed of 70 000 bytes", {.body = R"({"version":"0.0.42","notes":")" + std::string(70000, 'x') + "\"}"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_server.set("/gradewise/latest.json", c.feed);
    auto component = updater();
    auto update = component.check();
    EXPECT_EQ(!update, c.fails) << (update ? "" : update.message());
    if (update) {
      EXPECT_FALSE(update->has_value());
    }
    EXPECT_FALSE(component.download_and_install("0.0.42"));
    EXPECT_EQ(current(), fs::path("0.0.41"));
    EXPECT_EQ(entries(), (std::vector<std::string>{"0.0.41", "current"}));
  }
}

TEST_F(InstallerUpdaterTest, ABadArchiveIsNeverSwitchedIn) {
  std::vector<ArchiveEntry> with_link = program_entries("0.0.42");
  with_link.push_back({.path = "bin/sh", .content = "/bin/sh", .kind = Kind::Symlink});
  std::vector<ArchiveEntry> unlabelled = program_entries("0.0.42");
  unlabelled.pop_back();  // no install.sh
  const struct {
    const char* name;
    std::string version;  // the archive's
    std::vector<ArchiveEntry> entries;
    Release release;
    const char* error;
  } cases[] = {
      {"another key's signature",
       "0.0.42",
       program_entries("0.0.42"),
       {.signer = &m_other_key},
       "signature made with key"},
      {"a link inside", "0.0.42", with_link, {}, "archive contains links"},
      {"no program", "0.0.42", {{.path = "README", .content = "hello"}}, {}, "no program at bin/gradewise"},
      {"an entry climbing out",
       "0.0.42",
       {{.path = "../0.0.41/bin/gradewise", .content = "evil"}},
       {},
       "leaves the bundle"},
      // An old release, signed as what it is, named as a newer one by the feed.
      {"a relabelled feed",
       "0.0.40",
       program_entries("0.0.40"),
       {.feed_version = "9.9.9"},
       "signed as \"gradewise installer 0.0.40\", not as the installer of version 9.9.9"},
      {"a relabelled feed naming the next version",
       "0.0.40",
       program_entries("0.0.40"),
       {.feed_version = "0.0.42"},
       "not as the installer of version 0.0.42"},
      {"a bundle signed with the same key",
       "0.0.42",
       program_entries("0.0.42"),
       {.comment = "gradewise bundle 0.0.42"},
       "signed as \"gradewise bundle 0.0.42\""},
      {"a comment without the kind", "0.0.42", program_entries("0.0.42"), {.comment = "gradewise 0.0.42"}, "signed as"},
      {"a comment with more after the version",
       "0.0.42",
       program_entries("0.0.42"),
       {.comment = "gradewise installer 0.0.42 "},
       "signed as"},
      {"an archive holding another version",
       "0.0.42",
       program_entries("0.0.40"),
       {},
       "holds version 0.0.40, not 0.0.42"},
      {"an archive that does not say its version", "0.0.42", unlabelled, {}, "does not say its version"},
      {"a program that is not executable", "0.0.42", program_entries("0.0.42", 0644), {}, "is not executable"},
      {"a program that is no program",
       "0.0.42",
       program_entries("0.0.42", 0755, "echo "),
       {},
       "neither an ELF program nor a script"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    publish(c.version, c.entries, c.release);
    const std::string offered = c.release.feed_version.value_or(c.version);
    auto component = updater();
    auto update = component.check();
    ASSERT_TRUE(update) << update.message();
    ASSERT_TRUE(update->has_value());
    auto done = component.download_and_install(offered);
    ASSERT_FALSE(done);
    EXPECT_THAT(done.message(), HasSubstr(c.error));
    EXPECT_EQ(current(), fs::path("0.0.41"));
    EXPECT_EQ(read_file(root() / "0.0.41" / "bin" / "gradewise"), "#!/bin/sh\necho 0.0.41\n");
    // Nothing of a refused archive stays to fill the disk.
    EXPECT_EQ(entries(), (std::vector<std::string>{"0.0.41", "current"}));
  }
}

// Whatever a feed or a caller names, the running version is never replaced
// by itself or an older one.
TEST_F(InstallerUpdaterTest, NeverPlacesAVersionThatIsNotNewer) {
  for (const char* version : {"0.0.41", "0.0.40", "0.0.41-rc.1", "0.0.41+build.2"}) {
    SCOPED_TRACE(version);
    auto placed = gw::ota::place_version(install(), version, make_tar_gz(program_entries(version)));
    ASSERT_FALSE(placed);
    EXPECT_THAT(placed.message(), HasSubstr("is not newer than the running 0.0.41"));
    EXPECT_EQ(entries(), (std::vector<std::string>{"0.0.41", "current"}));
  }
}

// A folder under the root that the updater did not make is the user's,
// even when its name is the version a feed offers.
TEST_F(InstallerUpdaterTest, NeverReplacesAFolderItDidNotMake) {
  write_file(root() / "0.0.42" / "notes.txt", "the user's");
  publish("0.0.42", program_entries("0.0.42"));
  auto component = updater();
  ASSERT_TRUE(component.check());
  auto done = component.download_and_install("0.0.42");
  ASSERT_FALSE(done);
  EXPECT_THAT(done.message(), HasSubstr("that Gradewise did not install is in the way"));
  EXPECT_EQ(read_file(root() / "0.0.42" / "notes.txt"), "the user's");
  EXPECT_EQ(current(), fs::path("0.0.41"));
}

TEST_F(InstallerUpdaterTest, OnlyTheCheckedVersionIsDownloaded) {
  publish("0.0.42", program_entries("0.0.42"));
  auto component = updater();
  EXPECT_FALSE(component.download_and_install("0.0.42")) << "downloaded before any check";
  ASSERT_TRUE(component.check());
  auto done = component.download_and_install("0.0.43");
  ASSERT_FALSE(done);
  EXPECT_THAT(done.message(), HasSubstr("no update to version 0.0.43"));
  EXPECT_EQ(current(), fs::path("0.0.41"));
}

TEST_F(InstallerUpdaterTest, TheStartedVersionRemovesOnlyWhatTheUpdaterLeft) {
  write_file(root() / "0.0.40" / "bin" / "gradewise", "placed earlier");
  write_file(root() / "0.0.39" / "bin" / "gradewise", "replaced by the running one");
  write_file(root() / ".incoming-0.0.43" / "bin" / "gradewise", "half");
  fs::create_symlink("0.0.40", root() / ".current.new");
  write_file(root() / "notes.txt", "the user's");
  write_file(root() / "backup" / "file", "the user's");
  write_file(root() / "1.0.0-keep" / "file", "the user's");
  write_file(root() / "0.0.38" / "file", "the user's");
  fs::create_directory_symlink("1.0.0-keep", root() / "2.0.0");
  gw::ota::InstallRecord record;
  record.placed = {"0.0.40", "0.0.41", "2.0.0"};
  record.trial = gw::ota::InstallRecord::Trial{.version = "0.0.41", .previous = "0.0.39", .handed_over = true};
  ASSERT_TRUE(gw::ota::write_record(root(), record));
  write_file(root() / ".updates.json.new", "{");
  const std::vector<std::string> everything = {
      ".current.new", ".incoming-0.0.43", ".updates.json", ".updates.json.new", "0.0.38",
      "0.0.39",       "0.0.40",           "0.0.41",        "1.0.0-keep",        "2.0.0",
      "backup",       "current",          "notes.txt"};
  ASSERT_EQ(entries(), everything);

  // Started through an old link, before the switch: nothing goes.
  gw::ota::finish_start(install("0.0.40"));
  EXPECT_EQ(entries(), everything);

  gw::ota::finish_start(install());
  EXPECT_EQ(entries(), (std::vector<std::string>{".updates.json", "0.0.38", "0.0.41", "1.0.0-keep", "2.0.0", "backup",
                                                 "current", "notes.txt"}));
  EXPECT_EQ(read_file(root() / "1.0.0-keep" / "file"), "the user's");
  const auto after = gw::ota::read_record(root());
  EXPECT_EQ(after.placed, (std::vector<std::string>{"0.0.41"}));
  EXPECT_FALSE(after.trial);
}

// The record is a file in the user's folder: names in it that are not
// versions are never taken for folders, and an unreadable one starts afresh.
TEST_F(InstallerUpdaterTest, ARecordIsNeverTakenForMoreThanVersionNames) {
  write_file(m_temp.path() / "outside" / "file", "the user's");
  write_file(root() / "0.0.40" / "file", "placed earlier");
  const struct {
    const char* name;
    std::string record;
  } cases[] = {
      {"paths for versions", R"({"placed":["..","../outside","0.0.40/..","/tmp",""],"failed":["../x"],)"
                             R"("trial":{"version":"0.0.41","previous":"../outside","handedOver":true}})"},
      {"not JSON", "{\"placed\":"},
      {"the wrong shapes", R"({"placed":"0.0.40","trial":[],"failed":{"0.0.42":true}})"},
      {"the wrong shapes inside",
       R"({"placed":[40],"failed":[null],"trial":{"version":42,"previous":["0.0.41"],"handedOver":"yes"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(root() / ".updates.json", c.record);
    const auto record = gw::ota::read_record(root());
    EXPECT_TRUE(record.placed.empty());
    EXPECT_TRUE(record.failed.empty());
    EXPECT_FALSE(record.trial);
    gw::ota::finish_start(install());
    EXPECT_EQ(read_file(m_temp.path() / "outside" / "file"), "the user's");
    EXPECT_EQ(read_file(root() / "0.0.40" / "file"), "placed earlier");
    EXPECT_EQ(current(), fs::path("0.0.41"));
  }
}

// An installed version is on trial until it has started; `current` keeps
// naming the version it replaces until then, which is the way back when it
// does not start.
TEST_F(InstallerUpdaterTest, AVersionThatDoesNotStartGivesWayToTheOneItReplaced) {
  enum class Trial { Completes, NeverReachesItsStartUp, FailsInItsStartUp, CannotBeStarted };
  const struct {
    const char* name;
    Trial trial;
    const char* then_current;  // what `current` names for the start after it
  } cases[] = {
      {"a start that completes", Trial::Completes, "0.0.42"},
      // A program missing a library, or one that crashes: none of it runs.
      {"a program that never reaches its start-up", Trial::NeverReachesItsStartUp, "0.0.41"},
      {"a start-up that fails and says so", Trial::FailsInItsStartUp, "0.0.41"},
      {"a hand-over that cannot start the program", Trial::CannotBeStarted, "0.0.41"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root());
    SetUp();
    publish("0.0.42", program_entries("0.0.42"));
    auto component = updater();
    ASSERT_TRUE(component.check());
    ASSERT_TRUE(component.download_and_install("0.0.42"));

    // The start after the install, through `current`.
    ASSERT_TRUE(gw::ota::begin_start(install()).hand_over_to);
    switch (c.trial) {
      case Trial::Completes:
        EXPECT_FALSE(gw::ota::begin_start(install("0.0.42")).hand_over_to);
        gw::ota::finish_start(install("0.0.42"));
        break;
      case Trial::NeverReachesItsStartUp:
        break;
      case Trial::FailsInItsStartUp:
        EXPECT_FALSE(gw::ota::begin_start(install("0.0.42")).hand_over_to);
        gw::ota::abandon_trial(install("0.0.42"));
        break;
      case Trial::CannotBeStarted:
        gw::ota::abandon_trial(install());
        break;
    }

    // The start after that, through `current`, runs on.
    ASSERT_EQ(current(), fs::path(c.then_current));
    const UserInstall started = install(c.then_current);
    EXPECT_FALSE(gw::ota::begin_start(started).hand_over_to);
    gw::ota::finish_start(started);
    EXPECT_EQ(current(), fs::path(c.then_current));
    EXPECT_EQ(entries(), (std::vector<std::string>{".updates.json", c.then_current, "current"}));

    // A version that failed to start is not offered again.
    auto again = updater(started.version).check();
    ASSERT_TRUE(again) << again.message();
    EXPECT_FALSE(again->has_value()) << "0.0.42 offered again";
    const auto failed = gw::ota::read_record(root()).failed;
    EXPECT_EQ(failed.empty(), c.trial == Trial::Completes);
  }
}

// A program that cannot run is never installed: every start would fail.
TEST_F(InstallerUpdaterTest, InstallsOnlyARunnableProgram) {
  write_file(root() / "0.0.42" / "bin" / "gradewise", "#!/bin/sh\necho 0.0.42\n");
  ::chmod((root() / "0.0.42" / "bin" / "gradewise").c_str(), 0644);
  auto installed = gw::ota::install_version(install(), "0.0.42");
  ASSERT_FALSE(installed);
  EXPECT_THAT(installed.message(), HasSubstr("is not executable"));
  EXPECT_FALSE(gw::ota::read_record(root()).trial);
  EXPECT_FALSE(gw::ota::begin_start(install()).hand_over_to);
}

// Closing the window cancels a download in progress: the process that holds
// the lock of the running copy must not wait for a slow link to finish.
TEST_F(InstallerUpdaterTest, ACancelEndsADownloadInProgress) {
  publish("0.0.42", program_entries("0.0.42"), {.archive_answer = {.trickle = true}});
  InstallerUpdater component({.feed_url = m_server.url("/gradewise/latest.json"),
                              .public_key = m_key.public_key_base64(),
                              .current_version = "0.0.41",
                              .install = install()});
  ASSERT_TRUE(component.check());
  auto download = std::async(std::launch::async, [&] { return component.download_and_install("0.0.42"); });
  m_server.wait_until_trickling();
  component.cancel();
  const auto done = download.get();
  ASSERT_FALSE(done);
  EXPECT_THAT(done.message(), HasSubstr("cancelled because Gradewise is closing"));
  EXPECT_EQ(current(), fs::path("0.0.41"));
  // Later calls do not reach the server at all.
  const int asked = m_server.count("/gradewise/latest.json");
  EXPECT_FALSE(component.check());
  EXPECT_EQ(m_server.count("/gradewise/latest.json"), asked);
}

// What the release tool publishes for a program is what the updater installs.
TEST_F(InstallerUpdaterTest, InstallsWhatTheReleaseToolPublishes) {
  const fs::path archive = m_temp.path() / "gradewise-0.0.42-linux-x86_64.tar.gz";
  write_file(archive, make_tar_gz(program_entries("0.0.42")));
  const fs::path out = m_temp.path() / "release";
  ASSERT_TRUE(run_program({GW_PUBLISH_RELEASE, "--installer", archive.string(), "--version", "0.0.42", "--out",
                           out.string(), "--base-url", m_server.url("/rel"), "--secret-key", m_key.secret_path()}));
  for (const auto& e : fs::recursive_directory_iterator(out)) {
    if (e.is_regular_file()) {
      m_server.set("/rel/" + e.path().lexically_relative(out).generic_string(), {.body = read_file(e.path())});
    }
  }
  m_server.set("/gradewise/latest.json", {.body = read_file(out / "gradewise" / "latest.json")});
  auto component = updater();
  auto update = component.check();
  ASSERT_TRUE(update) << update.message();
  ASSERT_TRUE(update->has_value());
  auto done = component.download_and_install("0.0.42");
  ASSERT_TRUE(done) << done.message();
  EXPECT_EQ(gw::ota::begin_start(install()).hand_over_to, root() / "0.0.42" / "bin" / "gradewise");
}

}  // namespace
