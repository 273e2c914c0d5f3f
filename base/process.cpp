#include "base/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

extern char** environ;

namespace gw {
namespace {

std::string system_text(int error) { return std::strerror(error); }

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Owns the spawn attributes and file actions for the length of one spawn.
struct SpawnSetup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attr{};
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

Result<Process> Process::spawn(const SpawnOptions& options) {
  if (options.argv.empty()) return fail(system_text(EINVAL));
  // Close-on-exec, so children started by other threads at the same moment do
  // not inherit our ends and keep the pipes open.
  std::array<int, 2> out{-1, -1};
  std::array<int, 2> err{-1, -1};
  if (::pipe2(out.data(), O_CLOEXEC) != 0) return fail(system_text(errno));
  const bool capture = options.error_output == ErrorOutput::Capture;
  if (capture && ::pipe2(err.data(), O_CLOEXEC) != 0) {
    int saved = errno;
    close_fd(out[0]);
    close_fd(out[1]);
    return fail(system_text(saved));
  }

  SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, out[1], 1);
  if (capture) {
    posix_spawn_file_actions_adddup2(&setup.actions, err[1], 2);
  } else {
    posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
  }
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setsigdefault(&setup.attr, &all);
  posix_spawnattr_setpgroup(&setup.attr, 0);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.reserve(options.argv.size() + 1);
  for (const auto& arg : options.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &setup.actions, &setup.attr, argv.data(), environ);
  close_fd(out[1]);
  close_fd(err[1]);
  if (rc != 0) {
    close_fd(out[0]);
    close_fd(err[0]);
    return fail(system_text(rc));
  }
  Process process;
  process.m_pid = pid;
  process.m_out = out[0];
  process.m_err = err[0];
  process.m_output_limit = std::max<std::size_t>(options.output_limit, 1);
  process.m_error_limit = options.error_limit;
  for (int fd : {process.m_out, process.m_err}) {
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  if (options.stop.stop_possible()) {
    process.m_guard = std::make_shared<StopGuard>();
    process.m_guard->pid = pid;
    // Runs at once when the stop was requested before the child started.
    process.m_on_stop = std::make_unique<std::stop_callback<std::function<void()>>>(
        options.stop, std::function<void()>([guard = process.m_guard] {
          std::lock_guard lock(guard->mutex);
          if (guard->reaped) return;
          ::kill(-guard->pid, SIGKILL);
          ::kill(guard->pid, SIGKILL);
        }));
  }
  return process;
}

Process::Process(Process&& other) noexcept { *this = std::move(other); }

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    release();
    m_pid = std::exchange(other.m_pid, -1);
    m_reaped = other.m_reaped;
    m_guard = std::move(other.m_guard);
    m_on_stop = std::move(other.m_on_stop);
    m_exit_code = other.m_exit_code;
    m_out = std::exchange(other.m_out, -1);
    m_err = std::exchange(other.m_err, -1);
    m_output_limit = other.m_output_limit;
    m_error_limit = other.m_error_limit;
    m_out_buffer = std::move(other.m_out_buffer);
    m_err_text = std::move(other.m_err_text);
  }
  return *this;
}

Process::~Process() { release(); }

void Process::release() {
  // Waits for a stop callback running on another thread; none runs after this.
  m_on_stop.reset();
  if (m_pid > 0 && !m_reaped) {
    kill();
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_reaped = true;
  }
  close_fd(m_out);
  close_fd(m_err);
}

bool Process::pump(Clock::time_point deadline, std::string& error) {
  std::array<pollfd, 2> fds{};
  std::array<int*, 2> owners{};
  nfds_t count = 0;
  for (int* fd : {&m_out, &m_err}) {
    // A full output buffer is left for the reader to judge; the child may
    // block on its pipe meanwhile, which the caller's deadline covers.
    if (*fd < 0 || (fd == &m_out && m_out_buffer.size() >= m_output_limit)) continue;
    fds[count] = pollfd{.fd = *fd, .events = POLLIN, .revents = 0};
    owners[count] = fd;
    ++count;
  }
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  int timeout = static_cast<int>(std::max<decltype(left)>(0, std::min<decltype(left)>(left, 60'000)));
  int ready = ::poll(fds.data(), count, timeout);
  if (ready < 0) {
    if (errno == EINTR) return true;
    error = system_text(errno);
    return false;
  }
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    const bool is_out = owners[i] == &m_out;
    std::string& target = is_out ? m_out_buffer : m_err_text;
    std::array<char, 65536> chunk{};
    for (;;) {
      std::size_t room = chunk.size();
      if (is_out) {
        if (m_out_buffer.size() >= m_output_limit) break;
        room = std::min(room, m_output_limit - m_out_buffer.size());
      }
      ssize_t n = ::read(*owners[i], chunk.data(), room);
      if (n > 0) {
        std::size_t keep = static_cast<std::size_t>(n);
        if (!is_out) keep = std::min(keep, m_error_limit - std::min(m_error_limit, m_err_text.size()));
        target.append(chunk.data(), keep);
        continue;
      }
      if (n == 0) {
        close_fd(*owners[i]);
      } else if (errno == EINTR) {
        continue;
      } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
        error = system_text(errno);
        return false;
      }
      break;
    }
  }
  return true;
}

Process::ReadResult Process::read_line(Clock::time_point deadline) {
  for (;;) {
    if (auto end = m_out_buffer.find('\n'); end != std::string::npos) {
      std::string line = m_out_buffer.substr(0, end);
      m_out_buffer.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return {Read::Line, std::move(line)};
    }
    if (m_out_buffer.size() >= m_output_limit) return {Read::Failed, "a line of the output is too long"};
    if (m_out < 0) {
      if (m_out_buffer.empty()) return {Read::End, {}};
      std::string line = std::exchange(m_out_buffer, {});
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return {Read::Line, std::move(line)};
    }
    if (Clock::now() >= deadline) return {Read::TimedOut, {}};
    std::string error;
    if (!pump(deadline, error)) return {Read::Failed, std::move(error)};
  }
}

Process::ReadResult Process::read_to_end(Clock::time_point deadline) {
  while (m_out >= 0) {
    if (m_out_buffer.size() >= m_output_limit) return {Read::Failed, "the output is too long"};
    if (Clock::now() >= deadline) return {Read::TimedOut, std::exchange(m_out_buffer, {})};
    std::string error;
    if (!pump(deadline, error)) return {Read::Failed, std::move(error)};
  }
  return {Read::End, std::exchange(m_out_buffer, {})};
}

void Process::kill() {
  if (m_pid <= 0 || m_reaped) return;
  ::kill(-m_pid, SIGKILL);
  ::kill(m_pid, SIGKILL);
}

Result<int> Process::wait() {
  auto ended = wait(Clock::time_point::max());
  if (ended.status != Wait::Exited) return fail(std::move(ended.error));
  return ended.exit_code;
}

Process::WaitResult Process::wait(Clock::time_point deadline) {
  if (m_pid <= 0) return {Wait::Failed, 0, system_text(ECHILD)};
  while (!m_reaped) {
    int status = 0;
    pid_t done = -1;
    {
      // Reaping and the stop callback's kill never overlap.
      std::unique_lock<std::mutex> lock;
      if (m_guard) lock = std::unique_lock(m_guard->mutex);
      done = ::waitpid(m_pid, &status, WNOHANG);
      if (done == m_pid && m_guard) m_guard->reaped = true;
    }
    if (done < 0) {
      if (errno == EINTR) continue;
      return {Wait::Failed, 0, system_text(errno)};
    }
    if (done == m_pid) {
      m_reaped = true;
      m_exit_code = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
      break;
    }
    auto now = Clock::now();
    if (now >= deadline) return {Wait::TimedOut, 0, {}};
    // Keep both pipes flowing so the child cannot block on a full one while
    // we wait for it to end.
    std::string ignored;
    pump(std::min(deadline, now + std::chrono::milliseconds(20)), ignored);
  }
  // A grandchild may still hold standard error open; take what the child left
  // and stop waiting for the rest after a moment.
  auto drain_until = Clock::now() + std::chrono::milliseconds(500);
  while (m_err >= 0 && Clock::now() < drain_until) {
    std::string ignored;
    if (!pump(drain_until, ignored)) break;
  }
  close_fd(m_err);
  return {Wait::Exited, m_exit_code, {}};
}

}  // namespace gw
