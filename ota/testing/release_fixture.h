// Test-side release channel: minisign keys made for the test, bundle archives
// built entry by entry (including the hostile kinds a real release never
// holds), and a loopback HTTP server that serves them.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <httplib.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/base64.h"
#include "ota/testing/test_support.h"

namespace gw::ota::testing {

// Runs a program without a shell; true when it exits with 0.
inline bool run_program(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline std::string base64(std::string_view bytes) { return gw::base64::encode(bytes); }

// A minisign key pair in a folder of its own.
class SigningKey {
 public:
  explicit SigningKey(const std::filesystem::path& folder) : m_folder(folder) {
    std::filesystem::create_directories(folder);
    m_ok = run_program({"minisign", "-G", "-W", "-f", "-p", public_path(), "-s", secret_path()});
  }
  [[nodiscard]] bool ok() const { return m_ok; }
  [[nodiscard]] std::string public_path() const { return (m_folder / "key.pub").string(); }
  [[nodiscard]] std::string secret_path() const { return (m_folder / "key.sec").string(); }
  // The form the program carries: base64 of the public key file.
  [[nodiscard]] std::string public_key_base64() const { return base64(read_file(public_path())); }

  // Base64 of a minisign signature file over `data`, with `trusted_comment`.
  [[nodiscard]] std::string sign(const std::string& data, bool legacy = false,
                                 const std::string& trusted_comment = "test release") const {
    const auto file = m_folder / "payload";
    write_file(file, data);
    std::vector<std::string> argv = {"minisign", "-S",           "-s", secret_path(),
                                     "-m",       file.string(),  "-x", (m_folder / "payload.minisig").string(),
                                     "-t",       trusted_comment};
    if (legacy) argv.push_back("-l");
    if (!run_program(argv)) return {};
    return base64(read_file(m_folder / "payload.minisig"));
  }

 private:
  std::filesystem::path m_folder;
  bool m_ok = false;
};

struct ArchiveEntry {
  enum class Kind { File, Directory, Symlink, Hardlink, Fifo };
  std::string path;
  std::string content = {};  // file content, or link target
  Kind kind = Kind::File;
  // A file of this many zero bytes follows `content`, streamed, not held.
  std::uint64_t zeros = 0;
  int perm = 0644;  // a file's permission bits
};

// The compression layers around the tar stream, outermost last.
enum class Compression { Gzip, None, GzipTwice, Xz };

inline std::string make_tar(const std::vector<ArchiveEntry>& entries, Compression compression) {
  std::string out;
  archive* writer = archive_write_new();
  switch (compression) {
    case Compression::Gzip:
      archive_write_add_filter_gzip(writer);
      break;
    case Compression::None:
      break;
    case Compression::GzipTwice:
      archive_write_add_filter_gzip(writer);
      archive_write_add_filter_gzip(writer);
      break;
    case Compression::Xz:
      archive_write_add_filter_xz(writer);
      break;
  }
  archive_write_set_format_pax_restricted(writer);
  archive_write_set_bytes_in_last_block(writer, 1);
  auto append = [](archive*, void* client, const void* data, size_t size) -> la_ssize_t {
    static_cast<std::string*>(client)->append(static_cast<const char*>(data), size);
    return static_cast<la_ssize_t>(size);
  };
  archive_write_open(writer, &out, nullptr, append, nullptr);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_perm(entry, 0644);
    switch (e.kind) {
      case ArchiveEntry::Kind::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, static_cast<mode_t>(e.perm));
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size() + e.zeros));
        break;
      case ArchiveEntry::Kind::Directory:
        archive_entry_set_filetype(entry, AE_IFDIR);
        archive_entry_set_perm(entry, 0755);
        break;
      case ArchiveEntry::Kind::Symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.content.c_str());
        break;
      case ArchiveEntry::Kind::Hardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.content.c_str());
        break;
      case ArchiveEntry::Kind::Fifo:
        archive_entry_set_filetype(entry, AE_IFIFO);
        break;
    }
    archive_write_header(writer, entry);
    if (e.kind == ArchiveEntry::Kind::File) {
      archive_write_data(writer, e.content.data(), e.content.size());
      static const std::string block(1024 * 1024, '\0');
      for (std::uint64_t left = e.zeros; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        archive_write_data(writer, block.data(), n);
        left -= n;
      }
    }
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  return out;
}

inline std::string make_tar_gz(const std::vector<ArchiveEntry>& entries) {
  return make_tar(entries, Compression::Gzip);
}

// The entries of a valid bundle `id` for `runtime`.
inline std::vector<ArchiveEntry> bundle_entries(const std::string& runtime, const std::string& id) {
  return {
      {.path = "index.html", .content = "<p id=\"marker\">" + id + "</p>"},
      {.path = "assets", .kind = ArchiveEntry::Kind::Directory},
      {.path = "assets/app.js", .content = "console.log('" + id + "');"},
      {.path = "ota.json",
       .content = R"({"runtime":")" + runtime + R"(","bundle":")" + id +
                  R"(","cspScriptHashes":{"/index.html":["'sha256-)" + id + R"('"]}})"},
  };
}

// A self-signed certificate for 127.0.0.1, made for the test.
class TestCertificate {
 public:
  explicit TestCertificate(const std::filesystem::path& folder) : m_folder(folder) {
    std::filesystem::create_directories(folder);
    m_ok = run_program({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", key_path(), "-out", cert_path()});
  }
  [[nodiscard]] bool ok() const { return m_ok; }
  [[nodiscard]] std::string cert_path() const { return (m_folder / "cert.pem").string(); }
  [[nodiscard]] std::string key_path() const { return (m_folder / "key.pem").string(); }

 private:
  std::filesystem::path m_folder;
  bool m_ok = false;
};

// A loopback HTTP server with a table of answers by path; HTTPS when given
// a certificate.
class ReleaseServer {
 public:
  struct Answer {
    int status = 200;
    std::string body = {};
    // Sent as the Location header (with a 3xx status).
    std::string location = {};
    // When set, a body of this many zero bytes is streamed instead.
    std::optional<std::size_t> zeros = std::nullopt;
    // Sends the first bytes of `body`, then stops sending until the server ends.
    bool stall = false;
    // Sends this many bytes of `body`, then waits for resume(); the rest
    // follows, or with `cut_off` the connection is dropped instead.
    std::optional<std::size_t> pause_at = std::nullopt;
    bool cut_off = false;
    // Sends `body` a byte at a time, a tenth of a second apart, as a slow
    // link does: the transfer never stalls, yet takes long to finish.
    bool trickle = false;
  };

  explicit ReleaseServer(const TestCertificate* tls = nullptr)
      : m_server(tls ? std::make_unique<httplib::SSLServer>(tls->cert_path().c_str(), tls->key_path().c_str())
                     : std::make_unique<httplib::Server>()),
        m_scheme(tls ? "https" : "http") {
    m_server->Get(".*",
                  [this](const httplib::Request& request, httplib::Response& response) { serve(request, response); });
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // httplib's stop() does nothing until the listening loop runs, so a
    // server stopped before then would never end and its join would hang.
    for (int i = 0; i < 500 && !m_server->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~ReleaseServer() {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
    }
    m_stop.notify_all();
    m_server->stop();
    m_thread.join();
  }
  ReleaseServer(const ReleaseServer&) = delete;
  ReleaseServer& operator=(const ReleaseServer&) = delete;

  [[nodiscard]] std::string url(const std::string& path) const {
    return m_scheme + "://127.0.0.1:" + std::to_string(m_port) + path;
  }
  void set(const std::string& path, Answer answer) {
    std::lock_guard lock(m_mutex);
    m_answers[path] = std::move(answer);
  }
  // Every request target received, query included.
  std::vector<std::string> requests() {
    std::lock_guard lock(m_mutex);
    return m_requests;
  }
  int count(const std::string& path) {
    int n = 0;
    for (const auto& r : requests()) n += r.substr(0, r.find('?')) == path ? 1 : 0;
    return n;
  }
  // The next request for `path` is answered only once release() is called;
  // later ones at once.
  void hold(const std::string& path) {
    std::lock_guard lock(m_mutex);
    m_held = path;
  }
  void wait_until_held() {
    std::unique_lock lock(m_mutex);
    m_stop.wait(lock, [this] { return m_holding; });
  }
  void release() {
    {
      std::lock_guard lock(m_mutex);
      m_held.reset();
    }
    m_stop.notify_all();
  }
  // Waits until an answer with `trickle` has sent its first byte.
  void wait_until_trickling() {
    std::unique_lock lock(m_mutex);
    m_stop.wait(lock, [this] { return m_trickling; });
  }
  // Waits until an answer with `pause_at` has sent its first part.
  void wait_until_paused() {
    std::unique_lock lock(m_mutex);
    m_stop.wait(lock, [this] { return m_paused; });
  }
  // The same, and then until the client, in this process, has also taken
  // every byte of that part off its socket: from then on it holds all the
  // bytes before the pause, wherever it put them.
  void wait_until_paused_and_taken() {
    wait_until_paused();
    while (!sent_bytes_taken()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  void resume() {
    {
      std::lock_guard lock(m_mutex);
      m_resumed = true;
    }
    m_stop.notify_all();
  }

 private:
  // Whether no byte the server sent waits on either end of its connections
  // with a client of this process: not in the server's send queue, not in
  // the client's receive queue.
  [[nodiscard]] bool sent_bytes_taken() const {
    bool server_end = false;
    bool client_end = false;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
      const int fd = std::atoi(entry.path().filename().c_str());
      struct stat info {};
      if (::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
      sockaddr_in local{};
      sockaddr_in peer{};
      socklen_t length = sizeof local;
      if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET) continue;
      length = sizeof peer;
      if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) continue;  // the listening socket
      int waiting = 0;
      if (ntohs(local.sin_port) == m_port) {
        if (::ioctl(fd, SIOCOUTQ, &waiting) != 0 || waiting != 0) return false;
        server_end = true;
      } else if (ntohs(peer.sin_port) == m_port) {
        if (::ioctl(fd, FIONREAD, &waiting) != 0 || waiting != 0) return false;
        client_end = true;
      }
    }
    return server_end && client_end;
  }

  void serve(const httplib::Request& request, httplib::Response& response) {
    Answer answer;
    {
      std::unique_lock lock(m_mutex);
      m_requests.push_back(request.target);
      if (m_held == request.path && !m_holding) {
        m_holding = true;
        m_stop.notify_all();
        m_stop.wait(lock, [this] { return !m_held || m_stopping; });
      }
      auto it = m_answers.find(request.path);
      if (it == m_answers.end()) {
        response.status = 404;
        return;
      }
      answer = it->second;
    }
    response.status = answer.status;
    if (!answer.location.empty()) response.set_header("Location", answer.location);
    if (answer.zeros) {
      const std::size_t total = *answer.zeros;
      response.set_content_provider(total, "application/gzip",
                                    [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                      static const std::string block(64 * 1024, '\0');
                                      (void)offset;
                                      return sink.write(block.data(), std::min(length, block.size()));
                                    });
    } else if (answer.pause_at) {
      auto body = std::make_shared<const std::string>(std::move(answer.body));
      const std::size_t pause = std::min(*answer.pause_at, body->size());
      response.set_content_provider(body->size(), "application/gzip",
                                    [this, body, pause, cut_off = answer.cut_off](
                                        std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                      if (offset == pause) {
                                        std::unique_lock lock(m_mutex);
                                        m_paused = true;
                                        m_stop.notify_all();
                                        m_stop.wait(lock, [this] { return m_resumed || m_stopping; });
                                        m_paused = false;
                                        m_resumed = false;
                                        if (cut_off || m_stopping) return false;
                                      }
                                      const std::size_t end =
                                          offset < pause ? std::min(offset + length, pause) : offset + length;
                                      return sink.write(body->data() + offset, end - offset);
                                    });
    } else if (answer.trickle) {
      auto body = std::make_shared<const std::string>(std::move(answer.body));
      response.set_content_provider(
          body->size(), "application/gzip", [this, body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            std::unique_lock lock(m_mutex);
            if (offset > 0 && m_stop.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_stopping; })) {
              return false;
            }
            m_trickling = true;
            m_stop.notify_all();
            lock.unlock();
            return sink.write(body->data() + offset, 1);
          });
    } else if (answer.stall) {
      response.set_chunked_content_provider("application/json",
                                            [this, body = answer.body](std::size_t offset, httplib::DataSink& sink) {
                                              if (offset == 0) return sink.write(body.data(), body.size() / 2);
                                              std::unique_lock lock(m_mutex);
                                              m_stop.wait(lock, [this] { return m_stopping; });
                                              return false;
                                            });
    } else {
      response.set_content(answer.body, "application/octet-stream");
    }
  }

  std::unique_ptr<httplib::Server> m_server;
  std::string m_scheme;
  int m_port = 0;
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_stop;
  bool m_stopping = false;
  std::map<std::string, Answer> m_answers;
  std::vector<std::string> m_requests;
  std::optional<std::string> m_held;
  bool m_holding = false;
  bool m_paused = false;
  bool m_resumed = false;
  bool m_trickling = false;
};

}  // namespace gw::ota::testing
