#include "host/command_table.h"

#include <gtest/gtest.h>

#include "command/testing/call.h"

namespace gw::host {
namespace {

class CommandTableTest : public ::testing::Test {
 protected:
  testing::Answer call(const std::string& name, Json args) {
    return testing::answer_through(table, Call{
                                              .name = name,
                                              .args = std::move(args),
                                              .context = {},
                                              .channels = {},
                                              .respond = {},
                                          });
  }

  Services services;
  const std::vector<CommandSpec> table = command_table(services);
};

TEST_F(CommandTableTest, GreetAnswersWithTheName) {
  auto answer = call("greet", {{"name", "Ann"}});
  ASSERT_TRUE(answer.result);
  EXPECT_EQ(*answer.result, "Hello, Ann! Gradewise is wired up.");
}

TEST_F(CommandTableTest, ArgumentErrorsNameTheArgumentAndTheCommand) {
  struct Case {
    const char* command;
    Json args;
    const char* message;
  };
  const Case cases[] = {
      {"print_jobs", Json::object(), "The command print_jobs is missing its argument printer."},
      {"greet", {{"name", 5}}, "The argument name of greet must be a string."},
      {"greet", Json::array(), "The command greet needs its arguments as an object."},
      {"print_cancel", {{"printer", "P"}, {"ids", "1,2"}}, "The argument ids of print_cancel must be a list."},
      {"print_page",
       {{"job", Json::object()}, {"dialog", "yes"}},
       "The argument dialog of print_page must be true or false."},
      {"scanner_scan",
       {{"device", Json::object()}, {"settings", Json::object()}, {"onEvent", {{kChannelKey, 99}}}},
       "The argument onEvent of scanner_scan is not an open event channel."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    auto answer = call(c.command, c.args);
    ASSERT_TRUE(answer.handled);
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(*answer.error, c.message);
  }
}

TEST_F(CommandTableTest, NamesMatchExactlyIncludingCase) {
  EXPECT_FALSE(call("Greet", {{"name", "Ann"}}).handled);
  EXPECT_FALSE(call("PRINT_JOBS", {{"printer", "P"}}).handled);
  EXPECT_FALSE(call("greet ", {{"name", "Ann"}}).handled);
}

TEST_F(CommandTableTest, TableHoldsTheSeventeenCommands) {
  std::vector<std::string_view> names;
  for (const auto& decl : table) names.push_back(decl.name);
  EXPECT_EQ(names,
            (std::vector<std::string_view>{
                "scanner_list", "scanner_probe", "scanner_scan", "folder_pick", "folder_take", "page_upright",
                "print_printers", "print_jobs", "print_cancel", "print_restart", "print_page", "print_pdf",
                "updater_check", "updater_download", "updater_install", "updater_download_and_install", "greet"}));
}

// A copy that does not update itself has no installer updater: a check finds
// nothing and every other step refuses with the one sentence.
TEST_F(CommandTableTest, InstallerCommandsWithoutAnUpdater) {
  ASSERT_EQ(services.installer, nullptr);
  auto check = call("updater_check", Json::object());
  ASSERT_TRUE(check.result);
  EXPECT_TRUE(check.result->is_null());
  for (const char* command : {"updater_download", "updater_install", "updater_download_and_install"}) {
    SCOPED_TRACE(command);
    auto answer = call(command, {{"version", "0.0.42"}});
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(*answer.error, "Updates are not available for this installation of Gradewise.");
  }
}

TEST_F(CommandTableTest, OnlyGreetRunsOnTheCallingThread) {
  for (const auto& decl : table) {
    EXPECT_EQ(decl.runs == Runs::OnCallingThread, decl.name == "greet") << decl.name;
  }
}

}  // namespace
}  // namespace gw::host
