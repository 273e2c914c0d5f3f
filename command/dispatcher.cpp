#include "command/dispatcher.h"

#include <mutex>

namespace gw::host {
namespace {

const char* type_word(ArgType type) {
  switch (type) {
    case ArgType::String:
      return "a string";
    case ArgType::Boolean:
      return "true or false";
    case ArgType::Number:
      return "a number";
    case ArgType::Object:
      return "an object";
    case ArgType::Array:
      return "a list";
    case ArgType::Channel:
      return "an event channel";
  }
  return "a value";
}

// Forwards messages until the command has answered, then drops them, so no
// message ever follows the answer.
class ClosableChannel final : public Channel {
 public:
  explicit ClosableChannel(std::shared_ptr<Channel> inner) : m_inner(std::move(inner)) {}
  void send(Json message) override {
    std::lock_guard lock(m_mutex);
    if (!m_closed) m_inner->send(std::move(message));
  }
  void close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
  }

 private:
  std::mutex m_mutex;
  std::shared_ptr<Channel> m_inner;
  bool m_closed = false;
};

void run_call(const CommandSpec& decl, Call& call) {
  std::vector<std::shared_ptr<ClosableChannel>> opened;
  auto resolver = [&](std::int64_t id) -> std::shared_ptr<Channel> {
    auto inner = call.channels ? call.channels(id) : nullptr;
    if (!inner) return nullptr;
    auto channel = std::make_shared<ClosableChannel>(std::move(inner));
    opened.push_back(channel);
    return channel;
  };
  auto args = read_args(decl, call.args, resolver);
  if (!args) {
    call.respond(args.error());
    return;
  }
  CommandResult result = [&]() -> CommandResult {
    try {
      return decl.body(*args, call.context);
    } catch (...) {
      // Bodies report failures as results; an escaped exception is a bug, but
      // the page still gets an answer instead of a call that never settles,
      // and on a worker anything left uncaught would end the program.
      return fail(std::string("The command ") + std::string(decl.name) + " failed unexpectedly.");
    }
  }();
  for (auto& channel : opened) channel->close();
  call.respond(std::move(result));
}

}  // namespace

bool has_type(const Json& value, ArgType type) {
  switch (type) {
    case ArgType::String:
      return value.is_string();
    case ArgType::Boolean:
      return value.is_boolean();
    case ArgType::Number:
      return value.is_number();
    case ArgType::Object:
      return value.is_object() && !value.contains(kChannelKey);
    case ArgType::Array:
      return value.is_array();
    case ArgType::Channel:
      return value.is_object() && value.size() == 1 && value.contains(kChannelKey) &&
             value[kChannelKey].is_number_integer();
  }
  return false;
}

std::shared_ptr<Channel> Args::channel(std::string_view key) const {
  for (const auto& [name, channel] : m_channels) {
    if (name == key) return channel;
  }
  return nullptr;
}

Result<Args> read_args(const CommandSpec& decl, const Json& args, const ChannelResolver& channels) {
  const std::string command(decl.name);
  if (!args.is_object()) {
    return fail("The command " + command + " needs its arguments as an object.");
  }
  std::vector<std::pair<std::string, std::shared_ptr<Channel>>> resolved;
  for (const auto& arg : decl.args) {
    const std::string key(arg.key);
    auto it = args.find(key);
    if (it == args.end()) {
      return fail("The command " + command + " is missing its argument " + key + ".");
    }
    if (!has_type(*it, arg.type)) {
      return fail("The argument " + key + " of " + command + " must be " + type_word(arg.type) + ".");
    }
    if (arg.type == ArgType::Channel) {
      auto channel = channels ? channels((*it)[kChannelKey].get<std::int64_t>()) : nullptr;
      if (!channel) {
        return fail("The argument " + key + " of " + command + " is not an open event channel.");
      }
      resolved.emplace_back(key, std::move(channel));
    }
  }
  return Args(args, std::move(resolved));
}

const CommandSpec* Dispatcher::find(std::string_view name) const {
  for (const auto& decl : m_table) {
    if (decl.name == name) return &decl;
  }
  return nullptr;
}

bool Dispatcher::dispatch(Call call) {
  const CommandSpec* decl = find(call.name);
  if (!decl) return false;
  if (decl->runs == Runs::OnCallingThread) {
    run_call(*decl, call);
  } else {
    m_pool.submit([decl, call = std::move(call)]() mutable { run_call(*decl, call); });
  }
  return true;
}

}  // namespace gw::host
