#include "host/dispatcher.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "host/command_table.h"

namespace gw::host {
namespace {

struct Answer {
  bool handled = false;
  std::optional<Json> result;
  std::optional<std::string> error;
};

class RecordingChannel : public Channel {
 public:
  void send(Json message) override {
    std::lock_guard lock(mutex);
    messages.push_back(std::move(message));
  }
  std::mutex mutex;
  std::vector<Json> messages;
};

class DispatcherTest : public ::testing::Test {
 protected:
  Answer call(const std::string& name, Json args, std::span<const CommandSpec> table = command_table()) {
    Dispatcher dispatcher(table, pool);
    std::promise<CommandResult> answered;
    Answer answer;
    answer.handled = dispatcher.dispatch(Call{
        .name = name,
        .args = std::move(args),
        .context = {},
        .channels = [this](std::int64_t id) -> std::shared_ptr<Channel> {
          return id == 7 ? channel : nullptr;
        },
        .respond = [&](CommandResult r) { answered.set_value(std::move(r)); },
    });
    if (!answer.handled) return answer;
    auto result = answered.get_future().get();
    if (result) answer.result = *result; else answer.error = result.message();
    return answer;
  }

  WorkerPool pool;
  std::shared_ptr<RecordingChannel> channel = std::make_shared<RecordingChannel>();
};

TEST_F(DispatcherTest, GreetAnswersWithTheName) {
  auto answer = call("greet", {{"name", "Ann"}});
  ASSERT_TRUE(answer.result);
  EXPECT_EQ(*answer.result, "Hello, Ann! Gradewise is wired up.");
}

TEST_F(DispatcherTest, ArgumentErrorsNameTheArgumentAndTheCommand) {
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
      {"print_page", {{"job", Json::object()}, {"dialog", "yes"}}, "The argument dialog of print_page must be true or false."},
      {"scanner_scan", {{"device", Json::object()}, {"settings", Json::object()}, {"onEvent", {{kChannelKey, 99}}}},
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

TEST_F(DispatcherTest, NamesMatchExactlyIncludingCase) {
  EXPECT_FALSE(call("Greet", {{"name", "Ann"}}).handled);
  EXPECT_FALSE(call("PRINT_JOBS", {{"printer", "P"}}).handled);
  EXPECT_FALSE(call("greet ", {{"name", "Ann"}}).handled);
}

TEST_F(DispatcherTest, TableHoldsTheSeventeenCommands) {
  std::vector<std::string_view> names;
  for (const auto& decl : command_table()) names.push_back(decl.name);
  EXPECT_EQ(names, (std::vector<std::string_view>{"scanner_list", "scanner_probe", "scanner_scan", "folder_pick",
                                                  "folder_take", "page_upright", "print_printers", "print_jobs",
                                                  "print_cancel", "print_restart", "print_page", "print_pdf",
                                                  "updater_check", "updater_download", "updater_install",
                                                  "updater_download_and_install", "greet"}));
}

// A body that keeps the channel and sends after answering: the late message
// must never reach the page.
std::shared_ptr<Channel> g_kept;
CommandResult chatty(const Args& args, Context&) {
  g_kept = args.channel("onEvent");
  g_kept->send("first");
  g_kept->send("second");
  return Json(2);
}

TEST_F(DispatcherTest, ChannelMessagesArriveInOrderAndNeverAfterTheAnswer) {
  const CommandSpec table[] = {{"chatty", {{"onEvent", ArgType::Channel}}, chatty}};
  auto answer = call("chatty", {{"onEvent", {{kChannelKey, 7}}}}, table);
  ASSERT_TRUE(answer.result);
  g_kept->send("late");
  g_kept.reset();
  EXPECT_EQ(channel->messages, (std::vector<Json>{"first", "second"}));
}

CommandResult throws(const Args&, Context&) { throw std::runtime_error("boom"); }
CommandResult throws_int(const Args&, Context&) { throw 42; }

// Whatever a body throws, on the calling thread or on a worker, the call is
// rejected with the command's generic sentence and the program goes on.
TEST_F(DispatcherTest, BodyThatThrowsStillAnswers) {
  for (const Runs runs : {Runs::OnWorker, Runs::OnCallingThread}) {
    const CommandSpec table[] = {{"throws", {}, throws, runs}, {"throws_int", {}, throws_int, runs}};
    for (const auto& decl : table) {
      SCOPED_TRACE(std::string(decl.name) + (runs == Runs::OnWorker ? " on a worker" : " on the calling thread"));
      auto answer = call(std::string(decl.name), Json::object(), table);
      ASSERT_TRUE(answer.error);
      EXPECT_EQ(*answer.error, "The command " + std::string(decl.name) + " failed unexpectedly.");
    }
  }
}

TEST_F(DispatcherTest, OnlyGreetRunsOnTheCallingThread) {
  for (const auto& decl : command_table()) {
    EXPECT_EQ(decl.runs == Runs::OnCallingThread, decl.name == "greet") << decl.name;
  }
}

}  // namespace
}  // namespace gw::host
