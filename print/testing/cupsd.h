// A private CUPS scheduler for tests: its own configuration, spool and state
// folders under a temporary directory, listening only on a local socket in
// that directory, under the default policy Debian ships (job privacy
// included), stopped and removed when the object goes.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"

namespace gw::print::testing {

struct RunOutput {
  int exit_code = 0;
  std::string out;
};

class PrivateCupsd {
 public:
  // Starts cupsd and waits (bounded) until it answers.
  [[nodiscard]] static Result<std::unique_ptr<PrivateCupsd>> start();
  ~PrivateCupsd();
  PrivateCupsd(const PrivateCupsd&) = delete;
  PrivateCupsd& operator=(const PrivateCupsd&) = delete;

  // The value for CUPS_SERVER.
  [[nodiscard]] std::string server() const { return (m_dir / "cups.sock").string(); }
  [[nodiscard]] const std::filesystem::path& dir() const { return m_dir; }

  // Runs a program (lpadmin, lp, gradewise-call, …) against this scheduler
  // with a private home folder, and collects its standard output.
  [[nodiscard]] RunOutput run(const std::vector<std::string>& argv) const;
  // As run(), failing the returned result when the program exits non-zero.
  [[nodiscard]] Result<std::string> admin(const std::vector<std::string>& argv) const;

 private:
  explicit PrivateCupsd(std::filesystem::path dir) : m_dir(std::move(dir)) {}
  std::filesystem::path m_dir;
  pid_t m_pid = -1;
};

}  // namespace gw::print::testing
