#include "print/testing/cupsd.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace gw::print::testing {
namespace {

using namespace std::chrono_literals;

// The default policy as Debian's cupsd.conf ships it, job privacy included:
// other users' job names and owners are withheld from anyone but the job's
// owner and the system group (root here), and only they may act on a job.
constexpr const char* kDefaultPolicy = R"(<Policy default>
  JobPrivateAccess default
  JobPrivateValues default
  SubscriptionPrivateAccess default
  SubscriptionPrivateValues default
  <Limit Create-Job Print-Job Print-URI Validate-Job>
    Order deny,allow
  </Limit>
  <Limit Send-Document Send-URI Hold-Job Release-Job Restart-Job Purge-Jobs Set-Job-Attributes Create-Job-Subscription Renew-Subscription Cancel-Subscription Get-Notifications Reprocess-Job Cancel-Current-Job Suspend-Current-Job Resume-Job Cancel-My-Jobs Close-Job CUPS-Move-Job>
    Require user @OWNER @SYSTEM
    Order deny,allow
  </Limit>
  <Limit CUPS-Get-Document>
    AuthType Default
    Require user @OWNER @SYSTEM
    Order deny,allow
  </Limit>
  <Limit CUPS-Add-Modify-Printer CUPS-Delete-Printer CUPS-Add-Modify-Class CUPS-Delete-Class CUPS-Set-Default CUPS-Get-Devices>
    AuthType Default
    Require user @SYSTEM
    Order deny,allow
  </Limit>
  <Limit Pause-Printer Resume-Printer Enable-Printer Disable-Printer Pause-Printer-After-Current-Job Hold-New-Jobs Release-Held-New-Jobs Deactivate-Printer Activate-Printer Restart-Printer Shutdown-Printer Startup-Printer Promote-Job Schedule-Job-After Cancel-Jobs CUPS-Accept-Jobs CUPS-Reject-Jobs>
    AuthType Default
    Require user @SYSTEM
    Order deny,allow
  </Limit>
  <Limit Cancel-Job CUPS-Authenticate-Job>
    Require user @OWNER @SYSTEM
    Order deny,allow
  </Limit>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
)";

void write_file(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

// Child side of a fork: never returns.
[[noreturn]] void exec_with(const std::vector<std::string>& argv, const std::string& server,
                            const std::filesystem::path& home, int out_fd) {
  setenv("CUPS_SERVER", server.c_str(), 1);
  setenv("HOME", home.c_str(), 1);
  unsetenv("LPDEST");
  unsetenv("PRINTER");
  int null_fd = open("/dev/null", O_RDWR);
  dup2(null_fd, STDIN_FILENO);
  dup2(out_fd >= 0 ? out_fd : null_fd, STDOUT_FILENO);
  dup2(null_fd, STDERR_FILENO);
  setpgid(0, 0);
  // A test that dies must not leave its scheduler behind.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

}  // namespace

Result<std::unique_ptr<PrivateCupsd>> PrivateCupsd::start() {
  char pattern[] = "/tmp/gw-cupsd.XXXXXX";
  if (!mkdtemp(pattern)) return fail("Couldn't make the scheduler's folder.");
  std::unique_ptr<PrivateCupsd> cupsd(new PrivateCupsd(pattern));
  const auto& dir = cupsd->m_dir;
  for (const char* sub : {"conf/ppd", "spool/tmp", "cache", "state", "log", "home", "out"}) {
    std::filesystem::create_directories(dir / sub);
  }
  // Filters and backends run as the unprivileged "lp" user and must reach
  // the spool and the output folder.
  std::filesystem::permissions(dir, std::filesystem::perms::all);
  std::filesystem::permissions(dir / "out", std::filesystem::perms::all);

  write_file(dir / "conf/cupsd.conf", "Listen " + cupsd->server() +
                                          "\n"
                                          "Browsing No\nLogLevel warn\nDefaultAuthType None\nWebInterface No\n"
                                          "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n" +
                                          kDefaultPolicy);
  write_file(dir / "conf/cups-files.conf",
             "ServerRoot " + (dir / "conf").string() + "\nRequestRoot " + (dir / "spool").string() + "\nTempDir " +
                 (dir / "spool/tmp").string() + "\nCacheDir " + (dir / "cache").string() + "\nStateDir " +
                 (dir / "state").string() + "\nAccessLog " + (dir / "log/access_log").string() + "\nErrorLog " +
                 (dir / "log/error_log").string() + "\nPageLog " + (dir / "log/page_log").string() + "\nPrintcap " +
                 (dir / "printcap").string() + "\nFileDevice Yes\nSystemGroup root\n");

  pid_t pid = fork();
  if (pid < 0) return fail("Couldn't start cupsd.");
  if (pid == 0) {
    exec_with({"/usr/sbin/cupsd", "-f", "-c", (dir / "conf/cupsd.conf").string(), "-s",
               (dir / "conf/cups-files.conf").string()},
              cupsd->server(), dir / "home", -1);
  }
  cupsd->m_pid = pid;

  // Generous: on a loaded machine (tests run two at a time, beside builds)
  // the scheduler can take several seconds to come up.
  for (int attempt = 0; attempt < 300; ++attempt) {
    if (cupsd->run({"lpstat", "-r"}).exit_code == 0) return cupsd;
    std::this_thread::sleep_for(100ms);
  }
  return fail("cupsd did not answer within 30 seconds.");
}

PrivateCupsd::~PrivateCupsd() {
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    int status = 0;
    bool reaped = false;
    for (int attempt = 0; attempt < 50 && !reaped; ++attempt) {
      reaped = waitpid(m_pid, &status, WNOHANG) == m_pid;
      if (!reaped) std::this_thread::sleep_for(100ms);
    }
    if (!reaped) {
      // The scheduler's own process group holds its filters and backends.
      kill(-m_pid, SIGKILL);
      waitpid(m_pid, &status, 0);
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(m_dir, ignored);
}

RunOutput PrivateCupsd::run(const std::vector<std::string>& argv) const {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {.exit_code = -1};
  pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    exec_with(argv, server(), m_dir / "home", pipe_fds[1]);
  }
  close(pipe_fds[1]);
  RunOutput output;
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    output.out.append(buffer, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return {.exit_code = -1, .out = output.out};
  output.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return output;
}

Result<std::string> PrivateCupsd::admin(const std::vector<std::string>& argv) const {
  // Right after start-up, and while other schedulers start beside it, cupsd
  // may still refuse administration for a moment; a few retries ride that out.
  RunOutput output;
  for (int attempt = 0; attempt < 20; ++attempt) {
    output = run(argv);
    if (output.exit_code == 0) return output.out;
    std::this_thread::sleep_for(250ms);
  }
  return fail(argv.front() + " exited with " + std::to_string(output.exit_code) + ": " + output.out);
}

}  // namespace gw::print::testing
