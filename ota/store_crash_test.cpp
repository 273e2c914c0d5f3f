// Kills a process at many points while it installs and stages a bundle, and
// checks that the next launch then serves either the bundle it served before
// or the complete new one; never a partial bundle.
//
// A kill leaves every write in the page cache, which the kernel still
// flushes, so killing alone cannot show what a power cut loses. The second
// test replays the process's file-system calls against a model of what an
// unflushed page cache would drop, and requires that no rename exposes data
// not yet flushed and that nothing is left unflushed at the end.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <regex>
#include <set>

#include "ota/store.h"
#include "ota/testing/kill_points.h"
#include "ota/testing/release_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace gw::ota::testing;

const std::string kRuntime = "gradewise/test/5555555555555555555555555555555555555555";
const std::string kEmbedded = "6666666666666666666666666666666666666666";
// The calls at which the process is killed: everything that changes the
// store, and the reads between them.
const std::string kCalls =
    "openat,write,close,rename,renameat,renameat2,unlink,unlinkat,mkdir,mkdirat,rmdir,fsync,fdatasync,flock,getdents64";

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

// What a power cut at any moment would lose of the files below `scope`, by
// replaying a trace of `strace -y`: the data of files written since their
// last flush, and the entries of folders changed since theirs.
class PowerLossModel {
 public:
  explicit PowerLossModel(fs::path scope) : m_scope(scope.generic_string()) {}

  void replay(const fs::path& trace) {
    std::ifstream in(trace);
    std::string line;
    std::smatch m;
    static const std::regex failed(R"re(\) = -1 )re");
    static const std::regex written(R"re(^(?:write|pwrite64|writev)\(\d+<([^>]*)>)re");
    static const std::regex synced(R"re(^f(?:data)?sync\(\d+<([^>]*)>\))re");
    static const std::regex opened(R"re(^openat\(([^,]+), "([^"]*)", ([A-Z_|]+))re");
    static const std::regex made(R"re(^mkdir\("([^"]*)")re");
    static const std::regex made_at(R"re(^mkdirat\(([^,]+), "([^"]*)")re");
    static const std::regex removed(R"re(^(?:unlink|rmdir)\("([^"]*)")re");
    static const std::regex removed_at(R"re(^unlinkat\(([^,]+), "([^"]*)")re");
    static const std::regex renamed(R"re(^rename\("([^"]*)", "([^"]*)"\))re");
    static const std::regex renamed_at(R"re(^renameat2?\(([^,]+), "([^"]*)", ([^,]+), "([^"]*)")re");
    while (std::getline(in, line)) {
      if (std::regex_search(line, failed)) continue;
      if (std::regex_search(line, m, written)) {
        dirty(m[1]);
      } else if (std::regex_search(line, m, synced)) {
        m_unflushed.erase(m[1]);
      } else if (std::regex_search(line, m, opened)) {
        if (std::string(m[3]).find("O_CREAT") != std::string::npos) created(at(m[1], m[2]));
      } else if (std::regex_search(line, m, made)) {
        created_folder(m[1]);
      } else if (std::regex_search(line, m, made_at)) {
        created_folder(at(m[1], m[2]));
      } else if (std::regex_search(line, m, removed)) {
        gone(m[1]);
      } else if (std::regex_search(line, m, removed_at)) {
        gone(at(m[1], m[2]));
      } else if (std::regex_search(line, m, renamed)) {
        rename(m[1], m[2]);
      } else if (std::regex_search(line, m, renamed_at)) {
        rename(at(m[1], m[2]), at(m[3], m[4]));
      }
    }
  }

  // Renames that exposed data a power cut could still lose.
  [[nodiscard]] const std::vector<std::string>& early_renames() const { return m_early_renames; }
  // What is still unflushed at the end of the trace.
  [[nodiscard]] const std::set<std::string>& unflushed() const { return m_unflushed; }
  // Entries this model saw flushed or changed, to show the trace was read.
  [[nodiscard]] int events() const { return m_events; }

 private:
  // A path given relative to a folder descriptor ("AT_FDCWD</cwd>", "5</dir>").
  static std::string at(const std::string& folder, const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    const auto open = folder.find('<');
    return folder.substr(open + 1, folder.size() - open - 2) + "/" + path;
  }
  static std::string parent(const std::string& path) { return path.substr(0, path.rfind('/')); }
  bool in_scope(const std::string& path) const { return path == m_scope || path.starts_with(m_scope + "/"); }
  static bool below(const std::string& path, const std::string& root) {
    return path == root || path.starts_with(root + "/");
  }
  void dirty(const std::string& path) {
    if (!in_scope(path)) return;
    ++m_events;
    m_unflushed.insert(path);
  }
  void created(const std::string& path) {
    dirty(path);
    dirty(parent(path));
  }
  void created_folder(const std::string& path) { dirty(parent(path)); }
  void gone(const std::string& path) {
    std::erase_if(m_unflushed, [&](const std::string& p) { return below(p, path); });
    dirty(parent(path));
  }
  void rename(const std::string& from, const std::string& to) {
    std::erase_if(m_unflushed, [&](const std::string& p) { return below(p, to); });
    std::set<std::string> moved;
    for (auto it = m_unflushed.begin(); it != m_unflushed.end();) {
      if (below(*it, from)) {
        if (in_scope(from)) m_early_renames.push_back(from + " -> " + to + " exposes unflushed " + *it);
        moved.insert(to + it->substr(from.size()));
        it = m_unflushed.erase(it);
      } else {
        ++it;
      }
    }
    m_unflushed.insert(moved.begin(), moved.end());
    dirty(parent(from));
    dirty(parent(to));
  }

  std::string m_scope;
  std::set<std::string> m_unflushed;
  std::vector<std::string> m_early_renames;
  int m_events = 0;
};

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

  const auto kill_points = gw::ota::testing::kill_points(counts);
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

// What a kill cannot show: the order of writes, flushes and renames. Every
// file and folder reachable from the renamed `next` must be on disk before
// the rename that makes it reachable, and the folders that hold the renamed
// entries must be flushed after it.
TEST_F(StoreCrashTest, EverythingIsFlushedBeforeTheRenameThatExposesIt) {
  std::vector<ArchiveEntry> entries = {{.path = "assets", .kind = ArchiveEntry::Kind::Directory},
                                       {.path = "assets/nested/empty.txt"}};
  for (const auto& [key, content] : m_b) entries.push_back({.path = key.substr(1), .content = content});
  write_file(m_archive, make_tar_gz(entries));
  prepare_store(0);

  const fs::path trace = m_temp.path() / "trace.log";
  ASSERT_TRUE(run_helper(0, {"-y", "-o", trace.string(), "-e",
                             "trace=openat,write,pwrite64,writev,fsync,fdatasync,mkdir,mkdirat,unlink,unlinkat,rmdir,"
                             "rename,renameat,renameat2"}))
      << "strace could not run the helper (is ptrace allowed here?)";
  ASSERT_EQ(read_file(store_dir(0) / "next"), "B");

  PowerLossModel model(root(0));
  model.replay(trace);
  EXPECT_GE(model.events(), static_cast<int>(m_b.size()));  // the trace was understood
  EXPECT_THAT(model.early_renames(), ::testing::IsEmpty());
  EXPECT_THAT(model.unflushed(), ::testing::IsEmpty());
}

}  // namespace
