#include "base/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets or unsets one variable for the life of the object.
class EnvVar {
 public:
  EnvVar(const char* name, std::optional<std::string> value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvVar() {
    if (m_old) {
      ::setenv(m_name, m_old->c_str(), 1);
    } else {
      ::unsetenv(m_name);
    }
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

struct DataDirCase {
  std::optional<std::string> xdg;
  std::optional<std::string> home;
  std::optional<std::string> expected;  // nullopt: no folder
};

TEST(Paths, DataDirFollowsXdgThenHome) {
  const DataDirCase cases[] = {
      {"/x/data", "/home/t", "/x/data/com.brightfold.gradewise"},
      {std::nullopt, "/home/t", "/home/t/.local/share/com.brightfold.gradewise"},
      {"", "/home/t", "/home/t/.local/share/com.brightfold.gradewise"},
      {"relative/data", "/home/t", "/home/t/.local/share/com.brightfold.gradewise"},
      {std::nullopt, std::nullopt, std::nullopt},
      {"rel", "also-relative", std::nullopt},
  };
  for (const auto& c : cases) {
    EnvVar xdg("XDG_DATA_HOME", c.xdg);
    EnvVar home("HOME", c.home);
    auto dir = gw::paths::data_dir();
    SCOPED_TRACE(c.xdg.value_or("<unset>") + " | " + c.home.value_or("<unset>"));
    if (c.expected) {
      ASSERT_TRUE(dir.ok()) << dir.message();
      EXPECT_EQ(dir->string(), *c.expected);
    } else {
      EXPECT_FALSE(dir.ok());
    }
  }
}

TEST(Paths, TempDirFallsBackToTmp) {
  {
    EnvVar tmp("TMPDIR", "/var/scratch");
    EXPECT_EQ(gw::paths::temp_dir(), "/var/scratch");
  }
  {
    EnvVar tmp("TMPDIR", std::nullopt);
    EXPECT_EQ(gw::paths::temp_dir(), "/tmp");
  }
}

}  // namespace
