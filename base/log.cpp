#include "base/log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace gw::log {
namespace {

std::mutex& sink_mutex() {
  static std::mutex m;
  return m;
}

Sink& current_sink() {
  static Sink sink;
  return sink;
}

void write(Level level, std::string_view line) {
  std::lock_guard lock(sink_mutex());
  if (auto& sink = current_sink()) {
    sink(level, line);
    return;
  }
  std::string text(level == Level::Warning ? "[warn] " : "[info] ");
  text.append(line);
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace

void info(std::string_view line) { write(Level::Info, line); }
void warn(std::string_view line) { write(Level::Warning, line); }

Sink set_sink(Sink sink) {
  std::lock_guard lock(sink_mutex());
  auto previous = std::move(current_sink());
  current_sink() = std::move(sink);
  return previous;
}

}  // namespace gw::log
