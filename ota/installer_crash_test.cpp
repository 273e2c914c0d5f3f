// Kills a process at every system call while it places a new version beside
// the running one, installs it and, as the new version's first start does,
// switches `current` to it; checks that `current` then always starts a whole
// version: the old one or the complete new one. An update tried again after
// the kill then succeeds.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <future>

#include "ota/testing/kill_points.h"
#include "ota/testing/release_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace gw::ota::testing;

const std::string kCalls =
    "openat,write,close,rename,renameat,renameat2,unlink,unlinkat,mkdir,mkdirat,rmdir,fsync,fdatasync,symlink,"
    "symlinkat,getdents64";

std::string program(const std::string& version) { return "#!/bin/sh\necho " + version + "\n"; }

// Two runs go on at once, each starting programs. A descriptor open for
// writing that a program started from the other thread inherits would make
// starting this file fail ("text file busy"), so it is written through one
// that closes on exec.
void write_program(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
}

// What `program` prints, or "" when it does not run.
std::string output_of(const fs::path& program) {
  FILE* pipe = ::popen(("'" + program.string() + "' 2>/dev/null").c_str(), "re");
  if (!pipe) return {};
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  return ::pclose(pipe) == 0 ? out : std::string();
}

std::map<std::string, std::string> files_in(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) files[e.path().lexically_relative(root).generic_string()] = read_file(e.path());
  }
  return files;
}

class InstallerCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<ArchiveEntry> entries = {{.path = "bin", .kind = ArchiveEntry::Kind::Directory},
                                         {.path = "bin/gradewise", .content = program("0.0.42"), .perm = 0755}};
    m_new_files["bin/gradewise"] = program("0.0.42");
    const std::string script = "#!/bin/sh\nversion=0.0.42\n";
    entries.push_back({.path = "install.sh", .content = script, .perm = 0755});
    m_new_files["install.sh"] = script;
    for (int i = 0; i < 12; ++i) {
      const std::string path = "share/gradewise/part" + std::to_string(i) + ".txt";
      entries.push_back({.path = path, .content = "part " + std::to_string(i)});
      m_new_files[path] = "part " + std::to_string(i);
    }
    write_file(m_archive, make_tar_gz(entries));
  }

  fs::path root(int run) const { return m_temp.path() / std::to_string(run) / "gradewise"; }

  void prepare(int run) {
    fs::remove_all(root(run));
    write_program(root(run) / "0.0.41" / "bin" / "gradewise", program("0.0.41"));
    fs::create_directory_symlink("0.0.41", root(run) / "current");
  }

  bool run_helper(int run, const std::vector<std::string>& strace_options) {
    std::vector<std::string> argv = {"strace", "-qq"};
    argv.insert(argv.end(), strace_options.begin(), strace_options.end());
    argv.insert(argv.end(), {GW_INSTALLER_CRASH_HELPER, root(run).string(), "0.0.41", m_archive.string(), "0.0.42"});
    return run_program(argv);
  }

  TempDir m_temp;
  fs::path m_archive = m_temp.path() / "gradewise-0.0.42.tar.gz";
  std::map<std::string, std::string> m_new_files;
};

TEST_F(InstallerCrashTest, CurrentAlwaysStartsAWholeVersionWhereverTheSwitchDies) {
  prepare(0);
  const fs::path log = m_temp.path() / "calls.log";
  ASSERT_TRUE(run_helper(0, {"-o", log.string(), "-e", "trace=" + kCalls}))
      << "strace could not run the helper (is ptrace allowed here?)";
  ASSERT_EQ(output_of(root(0) / "current" / "bin" / "gradewise"), "0.0.42\n");
  const auto points = kill_points(count_calls(log));
  ASSERT_GE(points.size(), 50u);

  int old_starts = 0;
  int new_starts = 0;
  auto kill_and_check = [&](int run, std::size_t point) {
    const auto& [name, when] = points[point];
    SCOPED_TRACE("killed at " + name + " #" + std::to_string(when));
    prepare(run);
    run_helper(run, {"-o", "/dev/null", "-e", "trace=" + name, "-e",
                     "inject=" + name + ":signal=SIGKILL:when=" + std::to_string(when)});
    const std::string started = output_of(root(run) / "current" / "bin" / "gradewise");
    if (started == "0.0.41\n") {
      ++old_starts;
    } else {
      ++new_starts;
      EXPECT_EQ(started, "0.0.42\n");
      EXPECT_EQ(files_in(root(run) / "current"), m_new_files);
    }
    // The next check's attempt finishes the update.
    EXPECT_TRUE(run_helper(run, {"-o", "/dev/null"}));
    EXPECT_EQ(output_of(root(run) / "current" / "bin" / "gradewise"), "0.0.42\n");
  };
  for (std::size_t point = 0; point < points.size(); point += 2) {
    auto second = std::async(std::launch::async, [&] {
      if (point + 1 < points.size()) kill_and_check(2, point + 1);
    });
    kill_and_check(1, point);
    second.get();
  }
  EXPECT_GT(old_starts, 0);
  EXPECT_GT(new_starts, 0);
}

}  // namespace
