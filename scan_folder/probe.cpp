#include "scan_folder/probe.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/text.h"

namespace gw::scan_folder {
namespace {

using Clock = std::chrono::steady_clock;

struct AddressList {
  addrinfo* head = nullptr;
  ~AddressList() {
    if (head) ::freeaddrinfo(head);
  }
};

// Name resolution has no time limit of its own, so it runs on a thread of its
// own that the probe stops waiting for at the deadline; the thread finishes
// (and frees what it found) by itself.
std::shared_ptr<AddressList> resolve(const std::string& host, std::uint16_t port, Clock::time_point deadline) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    std::shared_ptr<AddressList> result;
  };
  auto shared = std::make_shared<Shared>();
  std::thread([shared, host, port] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    auto list = std::make_shared<AddressList>();
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list->head) != 0) list.reset();
    std::lock_guard lock(shared->mutex);
    shared->result = std::move(list);
    shared->done = true;
    shared->done_cv.notify_all();
  }).detach();
  std::unique_lock lock(shared->mutex);
  if (!shared->done_cv.wait_until(lock, deadline, [&] { return shared->done; })) return nullptr;
  return shared->result;
}

bool connects(const addrinfo& address, Clock::time_point deadline) {
  int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
  if (fd < 0) return false;
  bool open = false;
  if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0) {
    open = true;
  } else if (errno == EINPROGRESS) {
    for (;;) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;
      pollfd waiting{.fd = fd, .events = POLLOUT, .revents = 0};
      int ready = ::poll(&waiting, 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready > 0) {
        int error = 0;
        socklen_t length = sizeof error;
        open = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
      }
      break;
    }
  }
  ::close(fd);  // nothing is ever sent
  return open;
}

bool port_open(const std::string& host, std::uint16_t port, std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  auto addresses = resolve(host, port, deadline);
  if (!addresses) return false;
  for (const addrinfo* address = addresses->head; address; address = address->ai_next) {
    if (Clock::now() >= deadline) return false;
    if (connects(*address, deadline)) return true;
  }
  return false;
}

}  // namespace

Result<std::vector<std::uint16_t>> probe(std::string_view host, const ProbeOptions& options) {
  auto trimmed = text::trim(host);
  if (trimmed.empty() || text::contains_white_space(trimmed)) {
    return fail("Type the scanner's address, like 192.168.1.40.");
  }
  const std::string address(trimmed);
  std::vector<std::uint16_t> open;
  for (auto port : options.ports) {
    if (port_open(address, port, options.per_port)) open.push_back(port);
  }
  return open;
}

}  // namespace gw::scan_folder
