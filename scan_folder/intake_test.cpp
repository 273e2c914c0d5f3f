#include "scan_folder/intake.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "base/log.h"
#include "scanner/testing/fake_programs.h"

namespace {

using namespace gw::scan_folder;
using gw::scanner::testing::read_file;
using gw::scanner::testing::TempFolder;
using gw::scanner::testing::write_file;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Writes a file whose modification time lies `age` in the past (negative: in
// the future), to the nanosecond given.
void put(const fs::path& path, std::string_view bytes, std::chrono::nanoseconds age = 10s, long nanos = 0) {
  write_file(path, bytes);
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  timespec when{now.tv_sec - static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(age).count()), nanos};
  timespec times[2] = {when, when};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::vector<std::string> names(const std::vector<TakenFile>& files) {
  std::vector<std::string> out;
  for (const auto& file : files) out.push_back(file.name);
  return out;
}

std::vector<std::string> contents(const std::vector<TakenFile>& files) {
  std::vector<std::string> out;
  for (const auto& file : files) out.push_back(file.bytes);
  return out;
}

TEST(Intake, CandidatesAndContentTypes) {
  TempFolder folder;
  put(folder / "SCAN.PDF", "%PDF", 20s);
  put(folder / "page.jpeg", "jpeg", 19s);
  put(folder / "b.Png", "png", 18s);
  put(folder / "c.webp", "webp", 17s);
  put(folder / "copier.TIF", "tiff", 16s);
  put(folder / "d.tiff", "tiff", 16s);
  put(folder / "e.bmp", "bmp", 16s);
  put(folder / "notes.txt", "text", 16s);
  put(folder / "empty.jpg", "", 15s);
  put(folder / ".jpg", "hidden, no extension", 15s);
  fs::create_directories(folder / "sub.jpg");
  put(folder / "sub.jpg" / "inner.jpg", "inner", 15s);
  fs::create_symlink(folder / "page.jpeg", folder / "link.jpg");
  put(folder / "fresh.jpg", "still arriving", 0s);
  put(folder / "future.jpg", "dated ahead", -60s);

  Intake intake;
  auto taken = intake.take(folder.path());
  ASSERT_TRUE(taken.ok()) << taken.message();
  ASSERT_EQ(names(*taken),
            (std::vector<std::string>{"SCAN.PDF", "page.jpeg", "b.Png", "c.webp", "copier.TIF", "d.tiff", "e.bmp"}));
  const std::string types[] = {"application/pdf", "image/jpeg", "image/png", "image/webp",
                               "image/tiff",      "image/tiff", "image/bmp"};
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ((*taken)[i].content_type, types[i]);
  EXPECT_EQ((*taken)[0].bytes, "%PDF");
  EXPECT_EQ(read_file(folder / "Imported" / "SCAN.PDF"), "%PDF");
  for (const char* left : {"notes.txt", "empty.jpg", "sub.jpg", "link.jpg", "fresh.jpg", "future.jpg"}) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(folder / left))) << left;
  }
}

TEST(Intake, EmptyFolderCreatesNothing) {
  TempFolder folder;
  Intake intake;
  auto taken = intake.take(folder.path());
  ASSERT_TRUE(taken.ok());
  EXPECT_TRUE(taken->empty());
  EXPECT_FALSE(fs::exists(folder / "Imported"));
}

TEST(Intake, AFileIsTakenOnlyOnceItHasSettled) {
  TempFolder folder;
  put(folder / "a.jpg", "a", 0s);
  Intake intake;
  EXPECT_TRUE(intake.take(folder.path())->empty());
  std::this_thread::sleep_for(1600ms);
  EXPECT_EQ(names(*intake.take(folder.path())), (std::vector<std::string>{"a.jpg"}));
}

TEST(Intake, OldestFirstFortyAtATimeEqualTimesByName) {
  TempFolder folder;
  for (int i = 0; i < 45; ++i) {
    // Three files share each second; within one the names decide.
    auto name = "f" + std::string(1, static_cast<char>('z' - i % 3)) + std::to_string(100 + i) + ".jpg";
    put(folder / name, name, std::chrono::seconds(100 - i / 3));
  }
  Intake intake;
  auto first = intake.take(folder.path());
  ASSERT_TRUE(first.ok());
  ASSERT_EQ(first->size(), 40u);
  EXPECT_EQ(names(*first)[0], "fx102.jpg");
  EXPECT_EQ(names(*first)[1], "fy101.jpg");
  EXPECT_EQ(names(*first)[2], "fz100.jpg");
  auto second = intake.take(folder.path());
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->size(), 5u);
  EXPECT_TRUE(intake.take(folder.path())->empty());
}

TEST(Intake, NamesAlreadyInImportedGetTheNextFreeNumber) {
  TempFolder folder;
  fs::create_directories(folder / "Imported");
  write_file(folder / "Imported" / "scan.jpg", "first");
  write_file(folder / "Imported" / "scan (2).jpg", "second");
  write_file(folder / "Imported" / "README", "x");
  put(folder / "scan.jpg", "third");
  Intake intake;
  auto taken = intake.take(folder.path());
  ASSERT_TRUE(taken.ok());
  ASSERT_EQ(names(*taken), (std::vector<std::string>{"scan.jpg"}));
  EXPECT_EQ(read_file(folder / "Imported" / "scan (3).jpg"), "third");
  EXPECT_EQ(read_file(folder / "Imported" / "scan.jpg"), "first");
}

TEST(Intake, AFileThatCannotBeMovedStaysAndIsTakenLater) {
  TempFolder folder;
  put(folder / "a.jpg", "a", 20s);
  put(folder / "held.jpg", "held", 19s);
  if (std::system(("chattr +i " + (folder / "held.jpg").string() + " 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "chattr +i is not available to hold a file in place";
  }
  Intake intake;
  auto first = intake.take(folder.path());
  ASSERT_EQ(std::system(("chattr -i " + (folder / "held.jpg").string()).c_str()), 0);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(names(*first), (std::vector<std::string>{"a.jpg"}));
  EXPECT_TRUE(fs::exists(folder / "held.jpg"));
  EXPECT_EQ(names(*intake.take(folder.path())), (std::vector<std::string>{"held.jpg"}));
}

TEST(Intake, FolderErrors) {
  TempFolder temp;
  write_file(temp / "plain-file", "x");
  Intake intake;
  for (const auto& path : {temp / "plain-file", temp / "missing"}) {
    auto taken = intake.take(path);
    ASSERT_FALSE(taken.ok());
    EXPECT_EQ(taken.message(), "Can't find the folder " + path.string());
  }
  // "Imported" taken by a file: nothing is taken.
  put(temp / "a.jpg", "a");
  write_file(temp / "Imported", "not a folder");
  auto taken = intake.take(temp.path());
  ASSERT_FALSE(taken.ok());
  EXPECT_TRUE(taken.message().starts_with("Can't create " + (temp / "Imported").string() + ": ")) << taken.message();
  EXPECT_TRUE(fs::exists(temp / "a.jpg"));
}

// "Imported" swapped for a link by someone who can write to a shared folder:
// taken files never move through it into a folder outside.
TEST(Intake, AnImportedFolderThatIsALinkIsNotFollowed) {
  TempFolder temp;
  const fs::path folder = temp / "scans";
  const fs::path outside = temp / "outside";
  fs::create_directories(folder);
  fs::create_directories(outside);
  put(folder / "a.jpg", "a");
  fs::create_directory_symlink(outside, folder / "Imported");
  auto taken = Intake().take(folder);
  ASSERT_FALSE(taken.ok());
  EXPECT_TRUE(taken.message().starts_with("Can't create " + (folder / "Imported").string() + ": ")) << taken.message();
  EXPECT_TRUE(fs::exists(folder / "a.jpg"));
  EXPECT_TRUE(fs::is_empty(outside));
}

// Whoever can write to a shared scan folder may change an entry between the
// moments the intake looks at it. Whatever they do, only a regular file's own
// bytes are handed over, the call returns, and the other files are taken.
TEST(Intake, EntriesChangedUnderTheIntakeAreNeverFollowedOrWaitedOn) {
  struct Case {
    const char* name;
    IntakeMoment moment;
    std::function<void(const fs::path& entry, const fs::path& outside)> change;
    bool entry_stays;                    // left in the scan folder after both calls
    std::vector<std::string> next_call;  // bytes the next call hands over
  };
  const Case cases[] = {
      {"removed after the listing",
       IntakeMoment::Listed,
       [](const fs::path& entry, const fs::path&) { fs::remove(entry); },
       false,
       {}},
      {"swapped for a link to a private file",
       IntakeMoment::Chosen,
       [](const fs::path& entry, const fs::path& outside) {
         fs::remove(entry);
         fs::create_symlink(outside, entry);
       },
       true,
       {}},
      {"swapped for a FIFO",
       IntakeMoment::Chosen,
       [](const fs::path& entry, const fs::path&) {
         fs::remove(entry);
         ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0);
       },
       true,
       {}},
      {"replaced by a new file after it was read",
       IntakeMoment::Read,
       [](const fs::path& entry, const fs::path&) {
         auto staged = entry.parent_path() / ".staged";
         put(staged, "new scan", 5s);
         fs::rename(staged, entry);
       },
       false,
       {"new scan"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder outside;
    write_file(outside / "private.jpg", "private");
    TempFolder folder;
    put(folder / "a.jpg", "a", 20s);
    put(folder / "b.jpg", "b", 19s);
    bool changed = false;
    Intake intake(IntakeOptions{.at_moment = [&](IntakeMoment moment, const std::string& name) {
      if (changed || moment != c.moment || name != "a.jpg") return;
      changed = true;
      c.change(folder / name, outside / "private.jpg");
    }});
    auto call = std::async(std::launch::async, [&] { return intake.take(folder.path()); });
    if (call.wait_for(60s) != std::future_status::ready) {
      ADD_FAILURE() << "the call waits on the entry";
      ::close(::open((folder / "a.jpg").c_str(), O_WRONLY | O_NONBLOCK));  // lets a reader stuck in open() go
    }
    auto taken = call.get();
    EXPECT_TRUE(taken.ok()) << taken.message();
    if (!taken.ok()) continue;
    EXPECT_EQ(contents(*taken), (std::vector<std::string>{"b"}));

    auto next = intake.take(folder.path());
    EXPECT_TRUE(next.ok()) << next.message();
    if (!next.ok()) continue;
    EXPECT_EQ(contents(*next), c.next_call);
    EXPECT_EQ(fs::exists(fs::symlink_status(folder / "a.jpg")), c.entry_stays);
    EXPECT_EQ(read_file(outside / "private.jpg"), "private");
  }
}

// One call reads at most its byte budget: the files past it wait for the
// next call, and a file larger than the whole budget stays where it is, said
// in the log, without stopping the others or later calls.
TEST(Intake, ByteBudgetSplitsFilesOverCallsAndLeavesAnOversizedOne) {
  TempFolder folder;
  put(folder / "a.jpg", "aaaa", 40s);
  put(folder / "huge.jpg", "hhhhhhhhhhh", 39s);
  put(folder / "b.jpg", "bbbb", 38s);
  put(folder / "c.jpg", "cccc", 37s);
  std::vector<std::string> warnings;
  auto previous = gw::log::set_sink([&](gw::log::Level level, std::string_view line) {
    if (level == gw::log::Level::Warning) warnings.emplace_back(line);
  });
  Intake intake(IntakeOptions{.byte_budget = 10});
  std::vector<std::vector<std::string>> calls;
  for (int i = 0; i < 3; ++i) {
    auto taken = intake.take(folder.path());
    ASSERT_TRUE(taken.ok()) << taken.message();
    calls.push_back(names(*taken));
  }
  gw::log::set_sink(previous);
  EXPECT_EQ(calls, (std::vector<std::vector<std::string>>{{"a.jpg", "b.jpg"}, {"c.jpg"}, {}}));
  EXPECT_EQ(read_file(folder / "huge.jpg"), "hhhhhhhhhhh");
  ASSERT_FALSE(warnings.empty());
  EXPECT_NE(warnings[0].find("huge.jpg"), std::string::npos) << warnings[0];
}

// A writer keeps adding files (some under names already imported) while the
// intake runs again and again, as the folder watch does: every file is handed
// over exactly once and ends up in "Imported".
TEST(Intake, WriterRacingTheIntakeLosesAndDuplicatesNothing) {
  TempFolder folder;
  Intake intake(IntakeOptions{.settle = 0ms, .batch = 40});
  constexpr int kFiles = 300;
  std::atomic<bool> writing = true;
  std::thread writer([&] {
    for (int i = 0; i < kFiles; ++i) {
      // Written under a temporary name and renamed, as scanners that save to a
      // share do; the name repeats every 50 files.
      auto final_name = "scan" + std::to_string(i % 50) + ".jpg";
      auto staging = folder / ("." + std::to_string(i) + ".tmp");
      write_file(staging, "content " + std::to_string(i));
      for (;;) {
        if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, (folder / final_name).c_str(), RENAME_NOREPLACE) == 0)
          break;
        std::this_thread::sleep_for(1ms);  // the previous file of that name is not taken yet
      }
    }
    writing = false;
  });
  std::multiset<std::string> handed;
  for (int rounds = 0; rounds < 100000; ++rounds) {
    bool done = !writing.load();
    auto taken = intake.take(folder.path());
    ASSERT_TRUE(taken.ok()) << taken.message();
    for (const auto& file : *taken) handed.insert(file.bytes);
    if (done && taken->empty()) break;
  }
  writer.join();
  ASSERT_EQ(handed.size(), static_cast<std::size_t>(kFiles));
  std::set<std::string> unique(handed.begin(), handed.end());
  EXPECT_EQ(unique.size(), static_cast<std::size_t>(kFiles)) << "a file was handed over twice";
  std::set<std::string> imported;
  for (const auto& entry : fs::directory_iterator(folder / "Imported")) imported.insert(read_file(entry.path()));
  EXPECT_EQ(imported, unique);
}

TEST(Intake, ConcurrentCallsNeverHandOverTheSameFile) {
  TempFolder folder;
  for (int i = 0; i < 60; ++i) put(folder / ("p" + std::to_string(i) + ".jpg"), std::to_string(i));
  Intake intake;
  std::vector<std::thread> callers;
  std::mutex mutex;
  std::multiset<std::string> handed;
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&] {
      auto taken = intake.take(folder.path());
      ASSERT_TRUE(taken.ok());
      std::lock_guard lock(mutex);
      for (const auto& file : *taken) handed.insert(file.bytes);
    });
  }
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(handed.size(), 60u);
  EXPECT_EQ(std::set<std::string>(handed.begin(), handed.end()).size(), 60u);
}

}  // namespace
