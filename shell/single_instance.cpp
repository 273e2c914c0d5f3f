#include "shell/single_instance.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "base/log.h"

namespace gw::shell {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kRequest = "present ";
constexpr std::string_view kAnswer = "ok\n";
constexpr std::size_t kMaxRequest = 512;

class Fd {
 public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  [[nodiscard]] int get() const { return m_fd; }
  int release() { return std::exchange(m_fd, -1); }

 private:
  int m_fd;
};

std::string printable(std::string_view text) {
  std::string out;
  for (const char c : text.substr(0, 256)) {
    if (c > ' ' && c < 0x7f) out.push_back(c);
  }
  return out;
}

bool fill_address(const std::filesystem::path& path, sockaddr_un& address) {
  const std::string text = path.string();
  address = {};
  address.sun_family = AF_UNIX;
  if (text.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

int listen_on(const std::filesystem::path& path) {
  sockaddr_un address{};
  if (!fill_address(path, address)) return -1;
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return -1;
  // Only this process holds the lock, so a socket file left here is a dead copy's.
  ::unlink(path.c_str());
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd.get(), 8) != 0) {
    return -1;
  }
  ::chmod(path.c_str(), 0600);
  return fd.release();
}

// Asks the copy listening at `path` to present its window; true once it has.
// A copy that is ending has closed its socket, so this fails and the caller
// waits for the lock instead.
bool ask_to_present(const std::filesystem::path& path, const std::string& startup_id, Clock::time_point deadline) {
  sockaddr_un address{};
  if (!fill_address(path, address)) return false;
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0 || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return false;
  const std::string request = std::string(kRequest) + startup_id + "\n";
  if (::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    return false;
  }
  std::string answer;
  while (answer.size() < kAnswer.size()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd ready{.fd = fd.get(), .events = POLLIN, .revents = 0};
    if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) <= 0) return false;
    char buffer[16];
    const ssize_t n = ::recv(fd.get(), buffer, sizeof(buffer), 0);
    if (n <= 0) return false;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  return answer == kAnswer;
}

}  // namespace

// One later start talking to the running copy: its request line is read as it
// arrives, so a slow or silent peer never blocks the main loop.
struct InstanceLock::Connection {
  Connection(InstanceLock* owner_lock, int socket) : owner(owner_lock), fd(socket) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    if (source) g_source_remove(source);
    ::close(fd);
  }

  InstanceLock* owner;
  int fd;
  unsigned source = 0;
  std::string request;
};

InstanceLock::InstanceLock(int lock_fd, int listen_fd, std::filesystem::path socket_path)
    : m_lock_fd(lock_fd), m_listen_fd(listen_fd), m_socket_path(std::move(socket_path)) {}

InstanceLock::~InstanceLock() {
  stop_serving();
  // Closing the descriptor gives the lock back.
  if (m_lock_fd >= 0) ::close(m_lock_fd);
}

void InstanceLock::serve(std::function<void(const std::string& startup_id)> present) {
  if (m_listen_fd < 0 || m_source) return;
  m_present = std::move(present);
  m_source = g_unix_fd_add(
      m_listen_fd, G_IO_IN,
      [](int, GIOCondition, gpointer self) -> gboolean {
        static_cast<InstanceLock*>(self)->accept_one();
        return G_SOURCE_CONTINUE;
      },
      this);
}

void InstanceLock::stop_serving() {
  if (m_source) g_source_remove(m_source);
  m_source = 0;
  m_connections.clear();
  if (m_listen_fd >= 0) {
    ::close(m_listen_fd);
    m_listen_fd = -1;
    ::unlink(m_socket_path.c_str());
  }
}

void InstanceLock::serve_again() {
  if (m_lock_fd < 0 || m_listen_fd >= 0 || !m_present) return;
  m_listen_fd = listen_on(m_socket_path);
  if (m_listen_fd < 0) {
    gw::log::warn("Gradewise cannot answer later starts at " + m_socket_path.string() + ": " + std::strerror(errno));
    return;
  }
  auto present = m_present;
  serve(std::move(present));
}

void InstanceLock::accept_one() {
  const int fd = ::accept4(m_listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  auto connection = std::make_unique<Connection>(this, fd);
  // The socket's folder is the user's own, but the fallback folder need not
  // be: only the same user may bring this window forward.
  ucred peer{};
  socklen_t length = sizeof(peer);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) return;
  connection->source = g_unix_fd_add(
      fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
      [](int, GIOCondition, gpointer data) -> gboolean {
        auto* open = static_cast<Connection*>(data);
        InstanceLock* owner = open->owner;
        char buffer[256];
        const ssize_t n = ::recv(open->fd, buffer, sizeof(buffer), 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return G_SOURCE_CONTINUE;
        if (n > 0) open->request.append(buffer, static_cast<std::size_t>(n));
        const std::size_t end = open->request.find('\n');
        if (end == std::string::npos && n > 0 && open->request.size() <= kMaxRequest) return G_SOURCE_CONTINUE;
        // The source ends here: the connection must not remove it again.
        open->source = 0;
        const std::string_view line = std::string_view(open->request).substr(0, end);
        if (end != std::string::npos && line.substr(0, kRequest.size()) == kRequest) {
          if (owner->m_present) owner->m_present(printable(line.substr(kRequest.size())));
          (void)!::send(open->fd, kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL);
        }
        std::erase_if(owner->m_connections, [&](const auto& kept) { return kept.get() == open; });
        return G_SOURCE_REMOVE;
      },
      connection.get());
  m_connections.push_back(std::move(connection));
}

Result<InstanceClaim> claim_instance(const InstanceOptions& options) {
  std::error_code ignored;
  if (std::filesystem::create_directories(options.runtime_dir, ignored)) {
    std::filesystem::permissions(options.runtime_dir, std::filesystem::perms::owner_all, ignored);
  }
  const auto lock_path = options.runtime_dir / (options.key + ".lock");
  const auto socket_path = options.runtime_dir / (options.key + ".sock");
  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock.get() < 0) {
    gw::log::warn("the lock that keeps Gradewise to one running copy cannot be made in " +
                  options.runtime_dir.string() + ": " + std::strerror(errno));
    return InstanceClaim{.outcome = InstanceClaim::Outcome::First, .lock = nullptr};
  }
  const std::string startup_id = printable(options.startup_id);
  const auto deadline = Clock::now() + options.wait;
  for (;;) {
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
      const int listener = listen_on(socket_path);
      if (listener < 0) {
        gw::log::warn("Gradewise cannot answer later starts at " + socket_path.string() + ": " + std::strerror(errno));
      }
      return InstanceClaim{.outcome = InstanceClaim::Outcome::First,
                           .lock = std::make_unique<InstanceLock>(lock.release(), listener, socket_path)};
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      gw::log::warn("the lock that keeps Gradewise to one running copy cannot be taken: " +
                    std::string(std::strerror(errno)));
      return InstanceClaim{.outcome = InstanceClaim::Outcome::First, .lock = nullptr};
    }
    if (ask_to_present(socket_path, startup_id, deadline)) {
      return InstanceClaim{.outcome = InstanceClaim::Outcome::Presented, .lock = nullptr};
    }
    if (Clock::now() >= deadline) return fail("Gradewise is already running but does not answer.");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string instance_key(std::string_view identifier, const std::filesystem::path& data_dir) {
  // FNV-1a: the same folder must give the same key in every build of the program.
  std::uint64_t hash = 0xcbf29ce484222325ull;
  const std::string text = std::string(identifier) + '\n' + data_dir.lexically_normal().string();
  for (const unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string key = "gradewise-";
  for (int shift = 60; shift >= 0; shift -= 4) key.push_back(kDigits[(hash >> shift) & 0xf]);
  return key;
}

}  // namespace gw::shell
