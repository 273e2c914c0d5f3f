// The host's HTTP client that the page may use for the job service: its live
// streams are server-sent events that stay open for minutes, which the page's
// own fetch cannot be trusted to carry from the app protocol's origin.
//
// A request goes through three steps, each answered on its own: `send` checks
// the scope and starts the transfer on the worker pool, `response` waits for
// the status and headers, and `read_body` hands over the body in chunks as
// they arrive. Bytes that arrive before the body is read are held (up to a
// limit). `cancel` ends a request at any step; `cancel_body` ends only the
// body read. Redirects are never followed, so a request cannot leave the
// scope; the page sees the redirect's own answer.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/task.h"
#include "base/worker_pool.h"
#include "shell/http_scope.h"

namespace gw::shell {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::string body;
};

struct HttpResponseHead {
  int status = 0;
  std::string status_text;
  HttpHeaders headers;  // in the order received; names as the server wrote them
};

struct HttpClientOptions {
  WorkerPool* pool = nullptr;
  HttpScope scope;
  std::chrono::seconds connect_timeout{30};
  // The job service's streams last up to about 300 s; the overall limit leaves
  // them room, and the stall limit ends a connection that has gone quiet for
  // far longer than the page's own silence limit.
  std::chrono::seconds total_timeout{900};
  std::chrono::seconds stall_timeout{120};
  // Body bytes held for a request whose body has not been read yet.
  std::size_t max_held_bytes = 32u << 20;
};

class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options);
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;
  // Cancels every request; transfers still running end on their own threads.
  ~HttpClient();

  using RequestId = std::uint64_t;
  using HeadCallback = Task<void(Result<HttpResponseHead>)>;
  using ChunkCallback = std::function<void(std::string chunk)>;
  using EndCallback = Task<void(Result<void>)>;

  // Refused at once for a URL outside the scope, a method or header the
  // request cannot carry; otherwise the transfer starts.
  [[nodiscard]] Result<RequestId> send(HttpRequest request);

  // `on_head` runs once, on a worker thread or at once: with the status and
  // headers, or with the sentence that says why there are none.
  void response(RequestId id, HeadCallback on_head);

  // `on_chunk` runs for each piece of the body in order, then `on_end` once.
  // A request's body can be read once.
  void read_body(RequestId id, ChunkCallback on_chunk, EndCallback on_end);

  // Both are harmless for a request that has already ended or is unknown.
  void cancel(RequestId id);
  void cancel_body(RequestId id);
  void cancel_all();

  // Requests whose transfer or body read has not finished; for tests.
  [[nodiscard]] std::size_t open_requests() const;

  struct Request;

 private:
  struct State;
  HttpClientOptions m_options;
  std::shared_ptr<State> m_state;
};

}  // namespace gw::shell
