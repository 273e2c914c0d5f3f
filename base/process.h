// A child process owned by one object: started from an argument vector with
// no terminal, standard input on /dev/null, standard output (and, unless
// discarded, standard error) on pipes. Both pipes are read in the same wait,
// so a program that writes a lot of diagnostics can never stall on a full
// error pipe while we wait for its next output line. The child runs in its own
// process group, so kill() also ends whatever it started. A Process that goes
// out of scope while the child still runs kills and reaps it. What is held of
// either stream is bounded, so a child that never ends a line or pours out
// diagnostics cannot make us grow without limit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "base/result.h"

namespace gw {

enum class ErrorOutput { Capture, Discard };

struct SpawnOptions {
  // argv[0] is looked up on PATH unless it contains a slash.
  std::vector<std::string> argv;
  ErrorOutput error_output = ErrorOutput::Capture;
  // When a stop is requested (from any thread), the child and its process
  // group are killed, so whatever waits on its output ends at once.
  std::stop_token stop;
  // Standard output held while it is not yet a whole line (or, for
  // read_to_end, all of it); a child that goes past it has its read fail.
  std::size_t output_limit = std::size_t{1} << 20;
  // Standard error kept for error_text(); the rest is read and dropped.
  std::size_t error_limit = std::size_t{1} << 20;
};

class Process {
 public:
  using Clock = std::chrono::steady_clock;

  // Fails with the system's error text (for example "No such file or
  // directory") when the program cannot be started.
  [[nodiscard]] static Result<Process> spawn(const SpawnOptions& options);

  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  enum class Read { Line, End, TimedOut, Failed };
  struct ReadResult {
    Read status;
    std::string text;  // the line (without "\n" or "\r\n"), or the error text
  };

  // The next line of standard output. A last line without a line feed still
  // counts as a line; one longer than the output limit is Failed. Waits no
  // later than `deadline`.
  ReadResult read_line(Clock::time_point deadline);

  // Everything standard output still has, up to its end; TimedOut when the
  // deadline comes first (text then holds what had arrived), Failed when it
  // is longer than the output limit.
  ReadResult read_to_end(Clock::time_point deadline);

  // Ends the child and everything in its process group at once.
  void kill();

  // Reaps the child and returns its exit code (128 + the signal number when a
  // signal ended it). Standard error keeps being drained meanwhile. Without a
  // deadline it waits as long as the child runs: use it after kill(), or
  // where the child is known to end.
  [[nodiscard]] Result<int> wait();

  enum class Wait { Exited, TimedOut, Failed };
  struct WaitResult {
    Wait status;
    int exit_code = 0;
    std::string error;  // the system's text when Failed
  };
  // As wait(), but a child still running at `deadline` is left running (and
  // unreaped) with TimedOut: a program can close its output and go on.
  [[nodiscard]] WaitResult wait(Clock::time_point deadline);

  // What the child wrote to standard error so far; complete after wait().
  [[nodiscard]] const std::string& error_text() const { return m_err_text; }

  [[nodiscard]] pid_t pid() const { return m_pid; }

 private:
  Process() = default;
  void release();
  // Waits for either pipe until `deadline`; appends what arrived. False on a
  // poll failure (error text in `error`).
  bool pump(Clock::time_point deadline, std::string& error);

  // Shared with the stop callback, which may run on another thread: it kills
  // only while the child is not yet reaped, so a reused process id is never hit.
  struct StopGuard {
    std::mutex mutex;
    pid_t pid = -1;
    bool reaped = false;
  };

  pid_t m_pid = -1;
  bool m_reaped = false;
  std::shared_ptr<StopGuard> m_guard;
  std::unique_ptr<std::stop_callback<std::function<void()>>> m_on_stop;
  int m_exit_code = 0;
  int m_out = -1;
  int m_err = -1;
  std::size_t m_output_limit = 0;
  std::size_t m_error_limit = 0;
  std::string m_out_buffer;
  std::string m_err_text;
};

}  // namespace gw
