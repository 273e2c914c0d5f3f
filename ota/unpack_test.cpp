#include "ota/unpack.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ota/testing/release_fixture.h"

namespace {

namespace fs = std::filesystem;
using gw::ota::unpack_tar_gz;
using gw::ota::UnpackLimits;
using namespace gw::ota::testing;
using Kind = ArchiveEntry::Kind;

std::vector<std::string> files_below(const fs::path& root) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) names.push_back(e.path().lexically_relative(root).generic_string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class UnpackTest : public ::testing::Test {
 protected:
  fs::path fresh_destination() {
    const fs::path destination = m_temp.path() / ("staging" + std::to_string(++m_runs));
    fs::create_directories(destination);
    return destination;
  }
  TempDir m_temp;
  int m_runs = 0;
};

// Where an entry's path lands below the destination.
TEST_F(UnpackTest, EntryPathsLandBelowTheDestination) {
  const struct {
    std::string entry;
    std::string placed;
  } cases[] = {
      {"index.html", "index.html"},
      {"/abs.txt", "abs.txt"},
      {"///many.txt", "many.txt"},
      {"./a/./b.txt", "a/b.txt"},
      {"C:/drive.txt", "drive.txt"},
      {"/C:/slash-drive.txt", "slash-drive.txt"},
      {"//d:/x/slashes-drive.txt", "x/slashes-drive.txt"},
      // Only a leading drive part is one; further down it is an ordinary name.
      {"sub/C:/inner.txt", "sub/C:/inner.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    const fs::path destination = fresh_destination();
    auto unpacked = unpack_tar_gz(make_tar_gz({{.path = c.entry, .content = "x"}}), destination);
    ASSERT_TRUE(unpacked.ok()) << unpacked.message();
    EXPECT_EQ(files_below(destination), std::vector<std::string>{c.placed});
  }
}

TEST_F(UnpackTest, OnlyOneGzipLayerAroundATarIsAccepted) {
  const std::vector<ArchiveEntry> entries = {{.path = "index.html", .content = "<p>x</p>"}};
  const struct {
    const char* name;
    std::string bytes;
  } refused[] = {
      {"plain tar", make_tar(entries, Compression::None)},
      {"gzip twice", make_tar(entries, Compression::GzipTwice)},
      {"xz", make_tar(entries, Compression::Xz)},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    const fs::path destination = fresh_destination();
    auto unpacked = unpack_tar_gz(c.bytes, destination);
    ASSERT_FALSE(unpacked.ok());
    EXPECT_EQ(unpacked.message(), "archive is not gzip-compressed");
    EXPECT_TRUE(files_below(destination).empty());
  }
  EXPECT_TRUE(unpack_tar_gz(make_tar(entries, Compression::Gzip), fresh_destination()).ok());
}

TEST_F(UnpackTest, SizeAndEntryCountAreCapped) {
  const UnpackLimits limits{.total_bytes = 1000, .entries = 4};
  const struct {
    const char* name;
    std::vector<ArchiveEntry> entries;
    std::string error;  // empty: accepted
    std::vector<std::string> placed;
  } cases[] = {
      {"exactly at both limits",
       {{.path = "a", .kind = Kind::Directory},
        {.path = "a/one", .content = std::string(600, 'x')},
        {.path = "two", .content = std::string(400, 'y')},
        {.path = "empty"}},
       "",
       {"a/one", "empty", "two"}},
      {"one file over the size, refused before it is written",
       {{.path = "small", .content = "s"}, {.path = "big", .zeros = 1000}},
       "archive unpacks to more than 1000 bytes",
       {"small"}},
      {"files that together are over the size",
       {{.path = "one", .content = std::string(600, 'x')}, {.path = "two", .content = std::string(401, 'y')}},
       "archive unpacks to more than 1000 bytes",
       {"one"}},
      {"one entry too many, even a skipped kind",
       {{.path = "a"}, {.path = "b"}, {.path = "c"}, {.path = "d"}, {.path = "fifo", .kind = Kind::Fifo}},
       "archive holds more than 4 entries",
       {"a", "b", "c", "d"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path destination = fresh_destination();
    auto unpacked = unpack_tar_gz(make_tar_gz(c.entries), destination, limits);
    if (c.error.empty()) {
      EXPECT_TRUE(unpacked.ok()) << unpacked.message();
    } else {
      ASSERT_FALSE(unpacked.ok());
      EXPECT_EQ(unpacked.message(), c.error);
    }
    EXPECT_EQ(files_below(destination), c.placed);
  }
}

}  // namespace
