// Kills a process at many points while it installs and stages a bundle, and
// checks that the next launch then serves either the bundle it served before
// or the complete new one; never a partial bundle.

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <regex>

#include "ota/release_fixture.h"
#include "ota/store.h"

namespace {

namespace fs = std::filesystem;
using namespace gw::ota::testing;

const std::string kRuntime = "gradewise/test/5555555555555555555555555555555555555555";
const std::string kEmbedded = "6666666666666666666666666666666666666666";
// The calls at which the process is killed: everything that changes the
// store, and the reads between them.
const std::string kCalls = "openat,write,close,rename,renameat,renameat2,unlink,unlinkat,mkdir,mkdirat,rmdir,fsync,getdents64";

std::map<std::string, std::string> bundle_files(const std::string& id, int assets) {
  std::map<std::string, std::string> files;
  files["/index.html"] = "<p>" + id + "</p>";
  for (int i = 0; i < assets; ++i) {
    files["/assets/part" + std::to_string(i) + ".js"] = "part(" + std::to_string(i) + ", '" + id + "');";
  }
  files["/ota.json"] = R"({"runtime":")" + kRuntime + R"(","bundle":")" + id + "\"}";
  return files;
}

std::map<std::string, std::string> files_in(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) files["/" + e.path().lexically_relative(root).generic_string()] = read_file(e.path());
  }
  return files;
}

// Per call name, how often the helper makes it during the sequence, and how
// often before it (its own start-up).
struct CallCounts {
  std::map<std::string, int> before;
  std::map<std::string, int> during;
};

CallCounts count_calls(const fs::path& log) {
  CallCounts counts;
  bool started = false;
  std::ifstream in(log);
  std::string line;
  const std::regex call(R"(^(?:\[pid\s+\d+\]\s+|\d+\s+)?([a-z0-9_]+)\()");
  std::smatch match;
  while (std::getline(in, line)) {
    if (!std::regex_search(line, match, call)) continue;
    const std::string name = match[1];
    (started ? counts.during : counts.before)[name]++;
    if (name == "write" && line.find("\"start\\n\"") != std::string::npos) started = true;
  }
  return counts;
}

class StoreCrashTest : public ::testing::Test {
 protected:
  // Each run gets its own data folder, so that two can run at once.
  fs::path root(int run) const { return m_temp.path() / std::to_string(run) / "ota"; }
  fs::path store_dir(int run) const { return root(run) / kEmbedded; }

  // The store as the previous launch left it: bundle A served and current.
  void prepare_store(int run) {
    fs::remove_all(root(run));
    for (const auto& [key, content] : m_a) write_file(store_dir(run) / "bundles" / "A" / key.substr(1), content);
    write_file(store_dir(run) / "current", "A");
  }

  bool run_helper(int run, const std::vector<std::string>& strace_options) {
    std::vector<std::string> argv = {"strace", "-qq"};
    argv.insert(argv.end(), strace_options.begin(), strace_options.end());
    argv.insert(argv.end(), {GW_OTA_CRASH_HELPER, store_dir(run).string(), kRuntime, m_archive.string(), "B"});
    return run_program(argv);
  }

  TempDir m_temp;
  std::map<std::string, std::string> m_a = bundle_files("A", 3);
  std::map<std::string, std::string> m_b = bundle_files("B", 54);
  fs::path m_archive = m_temp.path() / "b.tar.gz";
};

TEST_F(StoreCrashTest, NextLaunchServesAWholeBundleWhereverTheProcessDies) {
  std::vector<ArchiveEntry> entries;
  for (const auto& [key, content] : m_b) entries.push_back({.path = key.substr(1), .content = content});
  write_file(m_archive, make_tar_gz(entries));

  prepare_store(0);
  const fs::path log = m_temp.path() / "calls.log";
  ASSERT_TRUE(run_helper(0, {"-o", log.string(), "-e", "trace=" + kCalls}))
      << "strace could not run the helper (is ptrace allowed here?)";
  ASSERT_EQ(read_file(store_dir(0) / "next"), "B");
  const CallCounts counts = count_calls(log);

  std::vector<std::pair<std::string, int>> kill_points;
  for (const auto& [name, n] : counts.during) {
    for (int i = 1; i <= n; ++i) kill_points.emplace_back(name, counts.before.contains(name) ? counts.before.at(name) + i : i);
  }
  ASSERT_GE(kill_points.size(), 200u);

  const gw::ota::Settings settings{
      .runtime_id = kRuntime, .embedded_bundle_id = kEmbedded, .manifest_url = {}, .update_public_key = {}};
  int served_a = 0;
  int served_b = 0;
  auto kill_at = [&](int run, std::size_t point) {
    const auto& [name, when] = kill_points[point];
    prepare_store(run);
    run_helper(run, {"-o", "/dev/null", "-e", "trace=" + name, "-e",
                     "inject=" + name + ":signal=SIGKILL:when=" + std::to_string(when)});
  };
  auto check_launch = [&](int run, std::size_t point) {
    const auto& [name, when] = kill_points[point];
    SCOPED_TRACE("killed at " + name + " #" + std::to_string(when));
    LogCapture quiet;
    auto served = gw::ota::Store::open(root(run), settings);
    if (!served) return;  // the embedded bundle
    const auto files = files_in(served->directory);
    if (served->id == "A") {
      ++served_a;
      EXPECT_EQ(files, m_a);
    } else {
      ++served_b;
      EXPECT_EQ(served->id, "B");
      EXPECT_EQ(files, m_b);
    }
  };
  for (std::size_t point = 0; point < kill_points.size(); point += 2) {
    const bool pair = point + 1 < kill_points.size();
    auto second = std::async(std::launch::async, [&] {
      if (pair) kill_at(2, point + 1);
    });
    kill_at(1, point);
    second.get();
    check_launch(1, point);
    if (pair) check_launch(2, point + 1);
  }
  // The kill points cover both sides of the switch.
  EXPECT_GT(served_a, 0);
  EXPECT_GT(served_b, 0);
}

}  // namespace
