// gradewise-call: runs one command of the table through the same dispatcher
// and argument rules as the window, without a window. Prints each channel
// message as {"channel": key, "message": …}, then {"result": …} or
// {"error": "…"}. Exit status 0 when the command resolved, 1 when it
// rejected, 2 for a usage error.
#include <cstdio>
#include <future>
#include <iostream>
#include <mutex>

#include "base/worker_pool.h"
#include "command/dispatcher.h"
#include "host/command_table.h"

namespace {

using gw::host::Json;

std::mutex g_output;

void print_line(const Json& line) {
  std::lock_guard lock(g_output);
  std::cout << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n' << std::flush;
}

class PrintingChannel final : public gw::host::Channel {
 public:
  explicit PrintingChannel(std::string key) : m_key(std::move(key)) {}
  void send(Json message) override { print_line({{"channel", m_key}, {"message", std::move(message)}}); }

 private:
  std::string m_key;
};

int usage() {
  std::cerr << "usage: gradewise-call <command> [<JSON object of arguments>]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) return usage();
  Json args = Json::object();
  if (argc == 3) {
    args = Json::parse(argv[2], nullptr, false);
    if (args.is_discarded()) {
      std::cerr << "gradewise-call: the arguments are not valid JSON\n";
      return 2;
    }
  }

  // The services outlive the pool, whose workers may still be running a call.
  gw::host::Services services;
  const auto table = gw::host::command_table(services);
  gw::WorkerPool pool;
  gw::host::Dispatcher dispatcher(table, pool);

  // The program supplies every event-channel argument itself; channel ids are
  // the positions of those arguments in the command's declaration.
  std::vector<std::string> channel_keys;
  if (const auto* decl = dispatcher.find(argv[1]); decl && args.is_object()) {
    for (const auto& arg : decl->args) {
      if (arg.type != gw::host::ArgType::Channel) continue;
      args[std::string(arg.key)] = {{gw::host::kChannelKey, static_cast<std::int64_t>(channel_keys.size())}};
      channel_keys.emplace_back(arg.key);
    }
  }

  std::promise<gw::host::CommandResult> answered;
  bool handled = dispatcher.dispatch(gw::host::Call{
      .name = argv[1],
      .args = std::move(args),
      .context = {},
      .channels = [&](std::int64_t id) -> std::shared_ptr<gw::host::Channel> {
        if (id < 0 || id >= static_cast<std::int64_t>(channel_keys.size())) return nullptr;
        return std::make_shared<PrintingChannel>(channel_keys[static_cast<std::size_t>(id)]);
      },
      .respond = [&](gw::host::CommandResult result) { answered.set_value(std::move(result)); },
  });
  if (!handled) {
    print_line({{"error", std::string("There is no command named ") + argv[1] + "."}});
    return 1;
  }
  auto result = answered.get_future().get();
  if (!result) {
    print_line({{"error", result.message()}});
    return 1;
  }
  print_line({{"result", *result}});
  return 0;
}
