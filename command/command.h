// The contract between the command bridge and the commands: a call's checked
// arguments, its event channels, and the body's answer. It sits beneath the
// subsystems, which write the bodies against it, and beneath the host, whose
// table (host/command_table.cpp) names every command and hands it its body.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/task.h"
#include "command/app.h"

namespace gw::host {

// Keys keep the order they were set in: records on the wire (events, printers,
// queue jobs) list their fields in a fixed order, `kind` first in events.
using Json = nlohmann::ordered_json;

// An ordered stream of JSON messages from a running command to the page.
// Messages sent after the command has answered are dropped.
class Channel {
 public:
  virtual ~Channel() = default;
  virtual void send(Json message) = 0;
};

enum class ArgType { String, Boolean, Number, Object, Array, Channel };

struct ArgSpec {
  std::string_view key;
  ArgType type;
};

// The arguments of one call, already checked against the command's ArgSpecs:
// every declared key is present and has its declared type.
class Args {
 public:
  Args(Json values, std::vector<std::pair<std::string, std::shared_ptr<Channel>>> channels)
      : m_values(std::move(values)), m_channels(std::move(channels)) {}

  [[nodiscard]] const Json& json(std::string_view key) const { return m_values.at(std::string(key)); }
  [[nodiscard]] std::string string(std::string_view key) const { return json(key).get<std::string>(); }
  [[nodiscard]] bool boolean(std::string_view key) const { return json(key).get<bool>(); }
  [[nodiscard]] std::shared_ptr<Channel> channel(std::string_view key) const;

 private:
  Json m_values;
  std::vector<std::pair<std::string, std::shared_ptr<Channel>>> m_channels;
};

// Everything a body gets besides its arguments. `app` is null when no window
// exists (gradewise-call). `abandoned` is requested when the call can no
// longer be answered (the page that made it has gone or the window closed);
// a body that runs external programs passes it on so they are ended.
struct Context {
  App* app = nullptr;
  std::stop_token abandoned;
};

using CommandResult = Result<Json>;

// A body is a plain function or a callable bound to the service it drives
// (the scan service, the installer updater), which its subsystem hands to the
// table. What it captures must outlive every call.
using CommandBody = Task<CommandResult(const Args&, Context&)>;

enum class Runs { OnCallingThread, OnWorker };

struct CommandSpec {
  std::string_view name;
  std::vector<ArgSpec> args;
  // Called through the table, which is const, and on several workers at once
  // when calls overlap: a body keeps no state of its own, and the services it
  // is bound to guard themselves (one scan at a time).
  mutable CommandBody body;
  Runs runs = Runs::OnWorker;
};

}  // namespace gw::host
