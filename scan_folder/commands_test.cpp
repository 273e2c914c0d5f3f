// The folder and scanner command bodies as the dispatcher runs them.
#include <gtest/gtest.h>

#include "command/testing/call.h"
#include "host/command_table.h"

namespace {

using gw::host::Json;

class FakeApp final : public gw::host::App {
 public:
  void post_to_main(gw::Task<void()> work) override { work(); }
  void* native_window() override { return nullptr; }
  void* native_web_view() override { return nullptr; }
  std::optional<std::string> pick_folder(const gw::host::FolderDialog& dialog) override {
    title = dialog.title;
    return answer;
  }
  std::optional<std::string> save_file(const gw::host::SaveDialog&) override { return std::nullopt; }
  std::string title;
  std::optional<std::string> answer;
};

gw::host::CommandResult call(const std::string& name, Json args, gw::host::App* app = nullptr) {
  gw::host::Services services;
  const auto table = gw::host::command_table(services);
  auto answer = gw::host::testing::call_through(
      table, {.name = name, .args = std::move(args), .context = {.app = app}, .channels = {}, .respond = {}});
  EXPECT_TRUE(answer);
  if (!answer) return gw::fail("There is no command named " + name + ".");
  return std::move(*answer);
}

TEST(FolderCommands, PickNeedsTheWindowAndAsksWithItsTitle) {
  auto without = call("folder_pick", Json::object());
  ASSERT_FALSE(without.ok());
  EXPECT_EQ(without.message(), gw::host::kNeedsWindow);

  FakeApp app;
  app.answer = "/home/teacher/Scans";
  auto chosen = call("folder_pick", Json::object(), &app);
  ASSERT_TRUE(chosen.ok());
  EXPECT_EQ(*chosen, "/home/teacher/Scans");
  EXPECT_EQ(app.title, "Folder your scanner saves to");
  app.answer.reset();
  auto cancelled = call("folder_pick", Json::object(), &app);
  ASSERT_TRUE(cancelled.ok());
  EXPECT_TRUE(cancelled->is_null());
}

TEST(FolderCommands, ProbeRejectsABlankAddress) {
  auto result = call("scanner_probe", Json{{"host", "   "}});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.message(), "Type the scanner's address, like 192.168.1.40.");
}

TEST(ScannerCommands, PageUprightAnswersNullWithoutLookingAtTheData) {
  for (const char* data : {"", "not base64 at all!", "/9j/4AAQ"}) {
    auto result = call("page_upright", Json{{"data", data}});
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result->is_null());
  }
  EXPECT_FALSE(call("page_upright", Json::object()).ok());
}

}  // namespace
