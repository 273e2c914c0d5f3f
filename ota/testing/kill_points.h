// The system calls a helper program makes while it changes files, read from
// an strace log, so that a test can kill it at each of them in turn
// (strace's "inject=<call>:signal=SIGKILL:when=<n>"). The helper writes
// "start" to standard output right before the sequence under test, which
// separates the calls of its own start-up from those of the sequence.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace gw::ota::testing {

// Per call name, how often the helper makes it during the sequence, and how
// often before it (its own start-up).
struct CallCounts {
  std::map<std::string, int> before;
  std::map<std::string, int> during;
};

inline CallCounts count_calls(const std::filesystem::path& log) {
  CallCounts counts;
  bool started = false;
  std::ifstream in(log);
  std::string line;
  const std::regex call(R"(^(?:\[pid\s+\d+\]\s+|\d+\s+)?([a-z0-9_]+)\()");
  std::smatch match;
  while (std::getline(in, line)) {
    if (!std::regex_search(line, match, call)) continue;
    const std::string name = match[1];
    (started ? counts.during : counts.before)[name]++;
    if (name == "write" && line.find("\"start\\n\"") != std::string::npos) started = true;
  }
  return counts;
}

// Every call of the sequence as (name, its count since the program began),
// the form strace's `when=` takes.
inline std::vector<std::pair<std::string, int>> kill_points(const CallCounts& counts) {
  std::vector<std::pair<std::string, int>> points;
  for (const auto& [name, n] : counts.during) {
    const int offset = counts.before.contains(name) ? counts.before.at(name) : 0;
    for (int i = 1; i <= n; ++i) points.emplace_back(name, offset + i);
  }
  return points;
}

}  // namespace gw::ota::testing
