// One running copy of the program per user and data folder, as desktop
// programs are: two copies would share one bundle store, and the second's
// start-up would prune the bundle the first is serving. The first copy holds
// an exclusive lock on a file in the user's runtime folder and listens on a
// socket beside it; a later start finds the lock taken, asks the running copy
// over the socket to present its window, and ends. It works without a session
// bus, and the lock goes with the process however that ends.
//
// A copy that is ending (its window closed, or a restart) stops answering
// first, so a start meanwhile waits for it to end and then runs on its own.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace gw::shell {

struct InstanceOptions {
  // The user's private runtime folder ($XDG_RUNTIME_DIR); created if missing.
  std::filesystem::path runtime_dir;
  // Names the lock and the socket: copies with the same key are one program.
  std::string key;
  // The desktop's start-up notification id of this start, handed to the
  // running copy so the desktop sees the start complete and lets it take the
  // focus. Kept to printable ASCII.
  std::string startup_id;
  // How long a later start waits for the running copy to answer or end.
  std::chrono::milliseconds wait = std::chrono::seconds(30);
};

// Held by the running copy for as long as it runs.
class InstanceLock {
 public:
  InstanceLock(int lock_fd, int listen_fd, std::filesystem::path socket_path);
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

  // Answers later starts on the default main loop: `present` gets their
  // start-up notification id (possibly empty).
  void serve(std::function<void(const std::string& startup_id)> present);
  // Answers no more starts; they wait until this process has ended.
  void stop_serving();
  // Answers later starts again after stop_serving(), as serve() did: a
  // restart that could not start the new copy leaves this one running.
  void serve_again();

 private:
  struct Connection;
  void accept_one();

  int m_lock_fd;
  int m_listen_fd;
  std::filesystem::path m_socket_path;
  unsigned m_source = 0;
  std::function<void(const std::string&)> m_present;
  std::vector<std::unique_ptr<Connection>> m_connections;
};

struct InstanceClaim {
  enum class Outcome {
    // This is the running copy now; `lock` holds it (null when the runtime
    // folder could not be used: the copy runs unguarded rather than not at all).
    First,
    // Another copy runs and has presented its window.
    Presented,
  };
  Outcome outcome;
  std::unique_ptr<InstanceLock> lock;
};

// Fails when another copy holds the lock but neither answers nor ends within
// the wait.
[[nodiscard]] Result<InstanceClaim> claim_instance(const InstanceOptions& options);

// A key for `data_dir`: the identifier and a digest of the folder's path.
[[nodiscard]] std::string instance_key(std::string_view identifier, const std::filesystem::path& data_dir);

}  // namespace gw::shell
