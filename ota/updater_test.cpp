#include "ota/updater.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>

#include "base/text.h"
#include "ota/testing/release_fixture.h"

namespace {

namespace fs = std::filesystem;
using gw::ota::CheckOutcome;
using gw::ota::Store;
using gw::ota::Updater;
using namespace gw::ota::testing;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Kind = ArchiveEntry::Kind;

const std::string kRuntime = "gradewise/test/3333333333333333333333333333333333333333";
const std::string kEmbedded = "4444444444444444444444444444444444444444";

// Nothing in it can end a log line or reach a terminal as a control.
bool fits_one_log_line(std::string_view text) {
  return gw::text::is_valid_utf8(text) &&
         std::ranges::none_of(text, [](unsigned char c) { return c < 0x20 || c == 0x7F; }) &&
         std::ranges::none_of(std::string_view("\x80\x85\x9B"),
                              [&](char c1) { return text.find(std::string("\xC2") + c1) != std::string_view::npos; });
}

const CheckOutcome kNothing{};
CheckOutcome embedded_outcome() { return {.kind = CheckOutcome::Kind::Embedded, .bundle = {}}; }
CheckOutcome bundle_outcome(const std::string& id) { return {.kind = CheckOutcome::Kind::Bundle, .bundle = id}; }

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_key.ok()) << "minisign could not make a key"; }

  gw::ota::Settings settings() const {
    return {.runtime_id = kRuntime,
            .embedded_bundle_id = kEmbedded,
            .manifest_url = m_server.url(manifest_path()),
            .update_public_key = m_key.public_key_base64()};
  }
  static std::string manifest_path() { return "/rel/" + kRuntime + "/manifest.json"; }
  static std::string archive_path(const std::string& id) { return "/rel/" + kRuntime + "/" + id + ".tar.gz"; }
  fs::path store_dir() const { return m_temp.path() / "ota" / kEmbedded; }
  fs::path bundle_dir(const std::string& id) const { return store_dir() / "bundles" / id; }

  std::unique_ptr<Updater> updater(std::optional<std::string> served,
                                   gw::ota::HttpOptions limits = {.total = 20s, .stall = 2s}) {
    return std::make_unique<Updater>(Store(store_dir(), kRuntime), settings(), std::move(served),
                                     gw::ota::UpdaterOptions{.http = limits});
  }

  void set_manifest(const std::string& bundle, const std::string& signature = "",
                    const std::string& runtime = kRuntime) {
    const nlohmann::json manifest = {{"runtime", runtime},
                                     {"bundle", bundle},
                                     {"url", m_server.url(archive_path(bundle))},
                                     {"signature", signature}};
    m_server.set(manifest_path(), {.body = manifest.dump()});
  }

  // Serves `archive` as bundle `id`'s, signed by `signer` as the release tool
  // signs a bundle unless `trusted_comment` says otherwise, and points the manifest at it.
  void publish_archive(const std::string& id, const std::string& archive, const SigningKey* signer = nullptr,
                       bool legacy = false, std::optional<std::string> trusted_comment = std::nullopt) {
    const std::string signature =
        (signer ? *signer : m_key).sign(archive, legacy, trusted_comment.value_or("gradewise bundle " + id));
    ASSERT_FALSE(signature.empty());
    m_server.set(archive_path(id), {.body = archive});
    set_manifest(id, signature);
  }
  void publish(const std::string& id, const std::vector<ArchiveEntry>& entries, const SigningKey* signer = nullptr,
               bool legacy = false) {
    publish_archive(id, make_tar_gz(entries), signer, legacy);
  }
  void publish(const std::string& id) { publish(id, bundle_entries(kRuntime, id)); }

  void install_directly(const std::string& id) {
    write_file(bundle_dir(id) / "index.html", id);
    write_file(bundle_dir(id) / "ota.json", R"({"runtime":")" + kRuntime + R"(","bundle":")" + id + "\"}");
  }

  std::optional<std::string> next() const {
    if (!fs::exists(store_dir() / "next")) return std::nullopt;
    return read_file(store_dir() / "next");
  }

  // The store after a failed check: `next` as it was, nothing new installed, no bundle half-placed.
  void expect_untouched(const std::optional<std::string>& next_before) {
    EXPECT_EQ(next(), next_before);
    if (fs::exists(store_dir() / "bundles")) {
      for (const auto& e : fs::directory_iterator(store_dir() / "bundles")) {
        EXPECT_EQ(e.path().filename(), "A") << "unexpected bundle " << e.path();
      }
    }
  }

  TempDir m_temp;
  ReleaseServer m_server;
  SigningKey m_key{m_temp.path() / "keys"};
};

TEST_F(UpdaterTest, DownloadsVerifiesInstallsAndStagesANewBundle) {
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy signature" : "pre-hashed signature");
    const std::string id = legacy ? "B-legacy" : "B";
    publish(id, bundle_entries(kRuntime, id), nullptr, legacy);
    auto outcome = updater(std::nullopt)->check();
    ASSERT_TRUE(outcome.ok()) << outcome.message();
    EXPECT_EQ(*outcome, bundle_outcome(id));
    EXPECT_EQ(next(), id);
    EXPECT_EQ(read_file(bundle_dir(id) / "assets" / "app.js"), "console.log('" + id + "');");
    EXPECT_FALSE(fs::exists(store_dir() / "staging"));

    auto served = Store::open(m_temp.path() / "ota", settings());
    ASSERT_TRUE(served);
    EXPECT_EQ(served->id, id);
    EXPECT_EQ(served->csp_script_hashes.at("/index.html"), std::vector<std::string>{"'sha256-" + id + "'"});
  }
}

TEST_F(UpdaterTest, AsksForAFreshManifestEveryTime) {
  auto u = updater(std::nullopt);
  const auto before =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_EQ(*u->check(), kNothing);  // no manifest: 404
  const auto requests = m_server.requests();
  ASSERT_EQ(requests.size(), 1u);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(requests[0], match, std::regex(".*/manifest\\.json\\?t=([0-9]+)"))) << requests[0];
  EXPECT_NEAR(std::stoll(match[1]), before, 5);
  EXPECT_FALSE(fs::exists(m_temp.path() / "ota"));
}

TEST_F(UpdaterTest, SameManifestTwiceDoesNothingTheSecondTime) {
  publish("B");
  auto u = updater(std::nullopt);
  EXPECT_EQ(*u->check(), bundle_outcome("B"));
  EXPECT_EQ(*u->check(), kNothing);
  EXPECT_EQ(m_server.count(archive_path("B")), 1);
  EXPECT_EQ(next(), "B");
}

TEST_F(UpdaterTest, RollBackToTheEmbeddedBundle) {
  install_directly("A");
  set_manifest(kEmbedded);
  auto served_a = updater("A");
  EXPECT_EQ(*served_a->check(), embedded_outcome());
  EXPECT_EQ(next(), "");  // an empty next: the embedded bundle
  EXPECT_EQ(*served_a->check(), kNothing);

  // Served embedded with B staged: going back clears next.
  write_file(store_dir() / "next", "B");
  EXPECT_EQ(*updater(std::nullopt)->check(), embedded_outcome());
  EXPECT_EQ(next(), std::nullopt);
  EXPECT_EQ(m_server.count(archive_path(kEmbedded)), 0);
}

TEST_F(UpdaterTest, StagedBundleThenBackToTheServedOne) {
  install_directly("A");
  publish("B");
  auto u = updater("A");
  EXPECT_EQ(*u->check(), bundle_outcome("B"));
  EXPECT_EQ(next(), "B");
  set_manifest("A");
  EXPECT_EQ(*u->check(), bundle_outcome("A"));
  EXPECT_EQ(next(), std::nullopt);
  EXPECT_TRUE(fs::exists(bundle_dir("A") / "index.html"));  // the served bundle is never touched
}

TEST_F(UpdaterTest, AlreadyInstalledBundleIsStagedWithoutDownload) {
  install_directly("C");
  set_manifest("C", "not even a signature");
  EXPECT_EQ(*updater(std::nullopt)->check(), bundle_outcome("C"));
  EXPECT_EQ(next(), "C");
  EXPECT_EQ(m_server.count(archive_path("C")), 0);
}

// Checks that fail before anything is written: the message, and a store left as it was.
TEST_F(UpdaterTest, FailuresLeaveTheStoreAsItWas) {
  SigningKey other(m_temp.path() / "other-key");
  ASSERT_TRUE(other.ok());
  const auto valid_b = bundle_entries(kRuntime, "B");
  auto with = [&](std::vector<ArchiveEntry> extra) {
    auto entries = valid_b;
    entries.insert(entries.end(), extra.begin(), extra.end());
    return entries;
  };

  const struct {
    const char* name;
    std::function<void()> arrange;
    std::string message;  // the start of the error
    bool staging_created;
  } cases[] = {
      {"another key's signature", [&] { publish("B", valid_b, &other); }, "signature made with key ", false},
      {"signature over other bytes",
       [&] {
         publish("B");
         m_server.set(archive_path("B"), {.body = make_tar_gz(with({{.path = "x.js", .content = "evil()"}}))});
       },
       "signature verification failed", false},
      {"signed as an installer",
       [&] { publish_archive("B", make_tar_gz(valid_b), nullptr, false, "gradewise installer 1.2.3"); },
       "the signature's trusted comment is \"gradewise installer 1.2.3\", expected \"gradewise bundle B\"", false},
      {"signed as an installer before installers said so",
       [&] { publish_archive("B", make_tar_gz(valid_b), nullptr, false, "gradewise 1.2.3"); },
       "the signature's trusted comment is \"gradewise 1.2.3\"", false},
      {"signed for another bundle",
       [&] { publish_archive("B", make_tar_gz(valid_b), nullptr, false, "gradewise bundle C"); },
       "the signature's trusted comment is \"gradewise bundle C\"", false},
      {"signed for the bundle, and more",
       [&] { publish_archive("B", make_tar_gz(valid_b), nullptr, false, "gradewise bundle B extra"); },
       "the signature's trusted comment is \"gradewise bundle B extra\"", false},
      {"legacy signature for another bundle",
       [&] { publish_archive("B", make_tar_gz(valid_b), nullptr, true, "gradewise bundle C"); },
       "the signature's trusted comment is \"gradewise bundle C\"", false},
      {"archive at a file address",
       [&] {
         publish("B");
         m_server.set(manifest_path(), {.body = nlohmann::json{{"runtime", kRuntime},
                                                               {"bundle", "B"},
                                                               {"url", "file://" + (m_temp.path() / "x").string()},
                                                               {"signature", "unused"}}
                                                    .dump()});
       },
       "the bundle archive address is neither HTTP nor HTTPS: file://", false},
      {"signature not base64",
       [&] {
         set_manifest("B", "%%%");
         m_server.set(archive_path("B"), {.body = "x"});
       },
       "cannot decode the bundle signature", false},
      {"symbolic link",
       [&] { publish("B", with({{.path = "assets/l", .content = "/etc/passwd", .kind = Kind::Symlink}})); },
       "archive contains links", true},
      {"hard link",
       [&] { publish("B", with({{.path = "assets/h", .content = "index.html", .kind = Kind::Hardlink}})); },
       "archive contains links", true},
      {"parent reference", [&] { publish("B", with({{.path = "assets/../../../escaped.txt", .content = "x"}})); },
       "archive entry assets/../../../escaped.txt leaves the bundle", true},
      {"not gzip-compressed", [&] { publish_archive("B", make_tar(valid_b, Compression::None)); },
       "archive is not gzip-compressed", true},
      {"20 001 entries",
       [&] {
         std::vector<ArchiveEntry> extra(20001 - valid_b.size(), {.path = "assets", .kind = Kind::Directory});
         publish("B", with(extra));
       },
       "archive holds more than 20000 entries", true},
      {"more than 512 MiB unpacked",
       [&] { publish("B", with({{.path = "assets/big.bin", .zeros = std::uint64_t{512} * 1024 * 1024 + 1}})); },
       "archive unpacks to more than 512 MiB", true},
      {"metadata for another bundle",
       [&] {
         auto entries = valid_b;
         entries.back().content = R"({"runtime":")" + kRuntime + R"(","bundle":"X"})";
         publish("B", entries);
       },
       "expected bundle B, found X", true},
      {"manifest for another runtime", [&] { set_manifest("B", "", "gradewise/test/other"); },
       "manifest is for runtime gradewise/test/other", false},
      {"manifest for another runtime, forging a log line",
       [&] { set_manifest("B", "", "gradewise/test/other\nota: bundle B loads on the next launch"); },
       "manifest is for runtime gradewise/test/other\\nota: bundle B loads on the next launch", false},
      {"invalid bundle id", [&] { set_manifest("../B"); }, "manifest has an invalid bundle id ../B", false},
      {"invalid bundle id with terminal controls", [&] { set_manifest("B\x1b[2J\r"); },
       "manifest has an invalid bundle id B\\x1B[2J\\r", false},
      {"manifest whose syntax error shows terminal controls",
       [&] { m_server.set(manifest_path(), {.body = "{\"runtime\xC2\x9B\": tru\xC2\x9B\x1B}"}); },
       "malformed manifest: ", false},
      {"malformed manifest", [&] { m_server.set(manifest_path(), {.body = R"({"runtime":")" + kRuntime + "\"}"}); },
       "malformed manifest", false},
      {"manifest of 70 000 bytes", [&] { m_server.set(manifest_path(), {.body = std::string(70000, ' ') + "{}"}); },
       "the manifest is larger than 64 KiB", false},
      {"server error", [&] { m_server.set(manifest_path(), {.status = 500, .body = "oops"}); },
       "the release server answered HTTP 500", false},
      {"archive over 64 MiB",
       [&] {
         set_manifest("B", "unused");
         m_server.set(archive_path("B"), {.zeros = gw::ota::kArchiveLimit + 1});
       },
       "the bundle archive is larger than 64 MiB", false},
      {"archive missing",
       [&] {
         set_manifest("B", "unused");
         m_server.set(archive_path("B"), {.status = 404});
       },
       "the release server answered HTTP 404", false},
  };
  install_directly("A");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(store_dir() / "staging");
    write_file(store_dir() / "next", "A");
    c.arrange();
    auto outcome = updater("A")->check();
    ASSERT_FALSE(outcome.ok());
    EXPECT_THAT(outcome.message(), StartsWith(c.message));
    EXPECT_EQ(outcome.error().kind, gw::ErrorKind::Diagnostic) << "bundle delivery only ever logs its failures";
    EXPECT_TRUE(fits_one_log_line(outcome.message())) << outcome.message();
    expect_untouched("A");
    EXPECT_EQ(fs::exists(store_dir() / "staging"), c.staging_created);
    EXPECT_FALSE(fs::exists(m_temp.path() / "escaped.txt"));
    EXPECT_FALSE(fs::exists(store_dir() / "escaped.txt"));
    EXPECT_FALSE(fs::exists(m_temp.path() / "ota" / "escaped.txt"));
    m_server.set(archive_path("B"), {.status = 404});
  }
}

// Nothing of an archive reaches the disk before its signature holds over
// every byte: not from one whose signature is wrong however much it would
// unpack to, not from one whose download is cut off. Each is looked at while
// its download is paused mid-way, once the updater has taken the first part.
TEST_F(UpdaterTest, NothingIsUnpackedBeforeTheSignatureHolds) {
  // Incompressible padding after index.html makes the first part large
  // enough that whatever unpacked as it arrived would have placed index.html
  // by the pause; then 300 MiB of zeros that compress to almost nothing.
  auto entries = bundle_entries(kRuntime, "B");
  std::mt19937_64 random(7);
  std::string padding(16 * 1024 * 1024, '\0');
  for (std::size_t at = 0; at + 8 <= padding.size(); at += 8) {
    const auto value = random();
    std::memcpy(padding.data() + at, &value, 8);
  }
  entries.push_back({.path = "assets/padding.bin", .content = padding});
  const std::string archive = make_tar_gz(entries);
  auto oversized = entries;
  oversized.push_back({.path = "assets/zeros.bin", .zeros = std::uint64_t{300} * 1024 * 1024});

  const struct {
    const char* name;
    std::string served;
    bool cut_off;
    std::string message;  // empty: the HTTP client's own
  } cases[] = {
      {"oversized archive, signature over other bytes", make_tar_gz(oversized), false, "signature verification failed"},
      {"download cut off", archive, true, ""},
  };
  install_directly("A");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(store_dir() / "next", "A");
    publish_archive("B", archive);
    m_server.set(archive_path("B"), {.body = c.served, .pause_at = padding.size(), .cut_off = c.cut_off});
    auto check = std::async(std::launch::async, [&] { return updater("A", {.total = 120s, .stall = 60s})->check(); });
    m_server.wait_until_paused_and_taken();
    EXPECT_FALSE(fs::exists(store_dir() / "staging")) << "bytes not yet verified were unpacked";
    m_server.resume();

    auto outcome = check.get();
    ASSERT_FALSE(outcome.ok());
    if (!c.message.empty()) {
      EXPECT_EQ(outcome.message(), c.message);
    }
    expect_untouched("A");
    EXPECT_FALSE(fs::exists(store_dir() / "staging"));
    auto served = Store::open(m_temp.path() / "ota", settings());
    ASSERT_TRUE(served);
    EXPECT_EQ(served->id, "A");
  }
}

TEST_F(UpdaterTest, EntriesAreKeptInsideTheBundle) {
  auto entries = bundle_entries(kRuntime, "B");
  entries[0].path = "/index.html";  // absolute
  entries.push_back({.path = "./assets/./extra.css", .content = "p{}"});
  entries.push_back({.path = "C:/drive.txt", .content = "d"});
  entries.push_back({.path = "fifo", .kind = Kind::Fifo});  // other kinds are skipped
  publish("B", entries);
  auto outcome = updater(std::nullopt)->check();
  ASSERT_TRUE(outcome.ok()) << outcome.message();
  EXPECT_EQ(read_file(bundle_dir("B") / "index.html"), "<p id=\"marker\">B</p>");
  EXPECT_EQ(read_file(bundle_dir("B") / "assets" / "extra.css"), "p{}");
  EXPECT_EQ(read_file(bundle_dir("B") / "drive.txt"), "d");
  EXPECT_FALSE(fs::exists(bundle_dir("B") / "fifo"));
}

// The release tool's output, served as it stands, is what the updater accepts.
TEST_F(UpdaterTest, InstallsWhatTheReleaseToolPublishes) {
  const fs::path web = m_temp.path() / "web";
  write_file(web / "index.html", "<script>boot()</script><script type=\"module\" src=\"/assets/app.js\"></script>");
  write_file(web / "assets" / "app.js", "app()");
  write_file(web / "about.html", "<p>about</p>");
  write_file(web / "ota.json", "stale metadata that the tool replaces");
  const fs::path out = m_temp.path() / "release";
  auto serve_release = [&] {
    for (const auto& e : fs::recursive_directory_iterator(out)) {
      if (e.is_regular_file())
        m_server.set("/rel/" + e.path().lexically_relative(out).generic_string(), {.body = read_file(e.path())});
    }
  };
  auto publish_tool = [&](std::vector<std::string> extra) {
    std::vector<std::string> argv = {GW_PUBLISH_RELEASE, "--runtime",         kRuntime, "--out", out.string(),
                                     "--base-url",       m_server.url("/rel")};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return run_program(argv);
  };

  ASSERT_TRUE(publish_tool({"--bundle", "T1", "--web", web.string(), "--secret-key", m_key.secret_path()}));
  serve_release();
  EXPECT_EQ(*updater(std::nullopt)->check(), bundle_outcome("T1"));
  auto served = Store::open(m_temp.path() / "ota", settings());
  ASSERT_TRUE(served);
  EXPECT_EQ(read_file(served->directory / "assets" / "app.js"), "app()");
  const auto& hashes = served->csp_script_hashes;
  ASSERT_EQ(hashes.count("/index.html"), 1u);
  ASSERT_EQ(hashes.count("/about.html"), 1u);
  EXPECT_EQ(hashes.at("/index.html").size(), 2u);  // the script file and the inline script
  EXPECT_EQ(hashes.at("/about.html").size(), 1u);
  EXPECT_EQ(hashes.at("/index.html")[0], hashes.at("/about.html")[0]);

  ASSERT_TRUE(publish_tool({"--bundle", kEmbedded, "--rollback"}));
  serve_release();
  EXPECT_EQ(*updater("T1")->check(), embedded_outcome());
  EXPECT_EQ(next(), "");
}

// A release reached over HTTPS is never followed to plain HTTP, by a redirect
// or by the archive address its manifest names; the demo's plain loopback
// release server may still send the updater to either.
TEST_F(UpdaterTest, RedirectsNeverLeaveHttpsForPlainHttp) {
  TestCertificate certificate(m_temp.path() / "tls");
  ASSERT_TRUE(certificate.ok()) << "openssl could not make a certificate";
  ReleaseServer secure(&certificate);
  ReleaseServer& plain = m_server;
  const std::string archive = make_tar_gz(bundle_entries(kRuntime, "B"));
  const std::string signature = m_key.sign(archive, false, "gradewise bundle B");
  ASSERT_FALSE(signature.empty());
  auto manifest = [&](const std::string& url) {
    return nlohmann::json{{"runtime", kRuntime}, {"bundle", "B"}, {"url", url}, {"signature", signature}}.dump();
  };
  auto redirect = [](const std::string& to) { return ReleaseServer::Answer{.status = 302, .location = to}; };

  const struct {
    const char* name;
    std::string manifest_url;
    std::function<void()> arrange;
    std::string refusal;  // in the error; empty when the bundle installs
  } cases[] = {
      {"manifest from https to http", secure.url("/m"),
       [&] {
         secure.set("/m", redirect(plain.url("/m")));
         plain.set("/m", {.body = manifest(plain.url("/b.tar.gz"))});
         plain.set("/b.tar.gz", {.body = archive});
       },
       "refused a redirect away from HTTPS"},
      {"archive from https to http", secure.url("/m"),
       [&] {
         secure.set("/m", {.body = manifest(secure.url("/b.tar.gz"))});
         secure.set("/b.tar.gz", redirect(plain.url("/b.tar.gz")));
         plain.set("/b.tar.gz", {.body = archive});
       },
       "refused a redirect away from HTTPS"},
      {"https manifest naming an http archive", secure.url("/m"),
       [&] {
         secure.set("/m", {.body = manifest(plain.url("/b.tar.gz"))});
         plain.set("/b.tar.gz", {.body = archive});
       },
       "refused the plain-HTTP bundle archive address named over HTTPS: " + plain.url("/b.tar.gz")},
      {"https to https", secure.url("/m"),
       [&] {
         secure.set("/m", redirect(secure.url("/m2")));
         secure.set("/m2", {.body = manifest(secure.url("/b.tar.gz"))});
         secure.set("/b.tar.gz", redirect(secure.url("/b2.tar.gz")));
         secure.set("/b2.tar.gz", {.body = archive});
       },
       ""},
      {"plain http to http and to https", plain.url("/m"),
       [&] {
         plain.set("/m", redirect(plain.url("/m2")));
         plain.set("/m2", {.body = manifest(plain.url("/b.tar.gz"))});
         plain.set("/b.tar.gz", redirect(secure.url("/b2.tar.gz")));
         secure.set("/b2.tar.gz", {.body = archive});
       },
       ""},
      {"plain http manifest naming an https archive", plain.url("/m"),
       [&] {
         plain.set("/m", {.body = manifest(secure.url("/b.tar.gz"))});
         secure.set("/b.tar.gz", {.body = archive});
       },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(m_temp.path() / "ota");
    for (auto* server : {&secure, &plain}) {
      for (const char* path : {"/m", "/m2", "/b.tar.gz", "/b2.tar.gz"}) server->set(path, {.status = 404});
    }
    c.arrange();
    auto s = settings();
    s.manifest_url = c.manifest_url;
    Updater u(Store(store_dir(), kRuntime), s, std::nullopt,
              gw::ota::UpdaterOptions{.http = {.total = 20s, .stall = 5s, .ca_file = certificate.cert_path()}});
    const std::size_t plain_before = plain.requests().size();
    auto outcome = u.check();
    if (c.refusal.empty()) {
      ASSERT_TRUE(outcome.ok()) << outcome.message();
      EXPECT_EQ(*outcome, bundle_outcome("B"));
    } else {
      ASSERT_FALSE(outcome.ok());
      EXPECT_THAT(outcome.message(), HasSubstr(c.refusal));
      EXPECT_EQ(plain.requests().size(), plain_before) << "the plain server was asked";
      EXPECT_EQ(next(), std::nullopt);
    }
  }
}

TEST_F(UpdaterTest, StalledServerIsAbandoned) {
  m_server.set(manifest_path(), {.body = std::string(1000, ' ') + "{}", .stall = true});
  const auto start = std::chrono::steady_clock::now();
  auto outcome = updater(std::nullopt, {.total = 20s, .stall = 1s})->check();
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.message(), "the release server stopped sending for 1 s");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
  EXPECT_FALSE(fs::exists(m_temp.path() / "ota"));
}

// Two updaters on one store, in two processes or one: while the first works
// on the store, the second skips its check and changes nothing.
TEST_F(UpdaterTest, SecondUpdaterSkipsWhileTheFirstHoldsTheStore) {
  publish("B");
  m_server.hold(archive_path("B"));
  auto first = std::async(std::launch::async, [&] { return updater(std::nullopt)->check(); });
  m_server.wait_until_held();

  auto second = updater(std::nullopt)->check();
  ASSERT_TRUE(second.ok()) << second.message();
  EXPECT_EQ(second->kind, CheckOutcome::Kind::Busy);
  EXPECT_EQ(m_server.count(archive_path("B")), 1);
  EXPECT_EQ(next(), std::nullopt);
  EXPECT_FALSE(fs::exists(store_dir() / "staging"));

  m_server.release();
  auto outcome = first.get();
  ASSERT_TRUE(outcome.ok()) << outcome.message();
  EXPECT_EQ(*outcome, bundle_outcome("B"));
  EXPECT_EQ(next(), "B");
  EXPECT_TRUE(Store(store_dir(), kRuntime).has_bundle("B"));
  // The lock ends with the check: the next one runs.
  EXPECT_EQ(*updater(std::nullopt)->check(), kNothing);
}

TEST_F(UpdaterTest, ThreadLogsASkippedCheck) {
  LogCapture logs;
  publish("B");
  auto held = Store(store_dir(), kRuntime).try_lock();
  ASSERT_TRUE(held.ok() && held->has_value());
  auto u = std::make_unique<Updater>(Store(store_dir(), kRuntime), settings(), std::nullopt,
                                     gw::ota::UpdaterOptions{.first_check_delay = 0ms, .interval = 1h, .http = {}});
  ASSERT_TRUE(u->start());
  for (int i = 0; i < 400 && logs.lines().empty(); ++i) std::this_thread::sleep_for(10ms);
  u.reset();
  EXPECT_EQ(logs.lines(), (std::vector<LogLine>{{gw::log::Level::Info,
                                                 "ota: another process is changing the bundle store; "
                                                 "this check is skipped"}}));
  EXPECT_EQ(next(), std::nullopt);
}

TEST_F(UpdaterTest, ThreadLogsEachOutcome) {
  LogCapture logs;
  publish("B");
  auto u = std::make_unique<Updater>(Store(store_dir(), kRuntime), settings(), std::nullopt,
                                     gw::ota::UpdaterOptions{.first_check_delay = 0ms, .interval = 50ms, .http = {}});
  ASSERT_TRUE(u->start());
  bool named = false;
  for (int i = 0; i < 400 && (!named || logs.lines().empty()); ++i) {
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
      if (read_file(task.path() / "comm") == "ota-updater\n") named = true;
    }
    std::this_thread::sleep_for(10ms);
  }
  // Later checks find nothing to do and stay silent; then a failure is logged.
  std::this_thread::sleep_for(200ms);
  m_server.set(manifest_path(), {.status = 503});
  for (int i = 0; i < 400 && logs.lines().size() < 2; ++i) std::this_thread::sleep_for(10ms);
  u.reset();
  EXPECT_TRUE(named);
  const auto lines = logs.lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], (LogLine{gw::log::Level::Info, "ota: bundle B loads on the next launch"}));
  EXPECT_EQ(lines[1], (LogLine{gw::log::Level::Warning,
                               "ota: update check failed: the release server answered HTTP 503 for the manifest"}));
}

TEST_F(UpdaterTest, ThreadLogsTheEmbeddedOutcome) {
  LogCapture logs;
  set_manifest(kEmbedded);
  auto u = std::make_unique<Updater>(Store(store_dir(), kRuntime), settings(), "A",
                                     gw::ota::UpdaterOptions{.first_check_delay = 0ms, .interval = 1h, .http = {}});
  ASSERT_TRUE(u->start());
  for (int i = 0; i < 400 && logs.lines().empty(); ++i) std::this_thread::sleep_for(10ms);
  u.reset();  // stops a thread that is asleep for the interval
  EXPECT_EQ(logs.lines(),
            (std::vector<LogLine>{{gw::log::Level::Info, "ota: the embedded bundle loads on the next launch"}}));
}

}  // namespace
