#include "scan_folder/probe.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

using namespace gw::scan_folder;
using namespace std::chrono_literals;

// A listening socket on 127.0.0.1 at a free port the system picks.
class Listener {
 public:
  Listener() {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(m_fd, 8), 0);
    socklen_t length = sizeof address;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
  }
  ~Listener() { ::close(m_fd); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  [[nodiscard]] std::uint16_t port() const { return m_port; }

 private:
  int m_fd = -1;
  std::uint16_t m_port = 0;
};

// A port that refuses: bound once, then closed.
std::uint16_t closed_port() {
  Listener gone;
  return gone.port();
}

TEST(Probe, OpenPortsInProbingOrderNotAnswerOrder) {
  Listener first;
  Listener second;
  auto refused = closed_port();
  ProbeOptions options{.ports = {second.port(), refused, first.port()}, .per_port = 1500ms};
  for (const char* host : {"127.0.0.1", "  127.0.0.1\t", "\xC2\xA0localhost "}) {
    auto open = probe(host, options);
    ASSERT_TRUE(open.ok()) << host;
    EXPECT_EQ(*open, (std::vector<std::uint16_t>{second.port(), first.port()})) << host;
  }
}

TEST(Probe, NothingAnsweringIsAnEmptyListWithinThePerPortLimits) {
  auto started = std::chrono::steady_clock::now();
  auto open = probe("no-such-host.invalid", {.ports = {closed_port(), closed_port()}, .per_port = 1500ms});
  ASSERT_TRUE(open.ok());
  EXPECT_TRUE(open->empty());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(Probe, AddressesThatAreNotOneWordAreRefusedBeforeAnyConnection) {
  for (const char* host : {"", "   ", "192.168.1.40 second", "\xE3\x80\x80"}) {
    auto open = probe(host, {.ports = {1}, .per_port = 1ms});
    ASSERT_FALSE(open.ok()) << host;
    EXPECT_EQ(open.message(), "Type the scanner's address, like 192.168.1.40.");
  }
}

TEST(Probe, DefaultsAreTheScannerPortsWithOneAndAHalfSecondsEach) {
  ProbeOptions defaults;
  EXPECT_EQ(defaults.ports, (std::vector<std::uint16_t>{80, 443, 631, 8080, 9100}));
  EXPECT_EQ(defaults.per_port, 1500ms);
}

}  // namespace
