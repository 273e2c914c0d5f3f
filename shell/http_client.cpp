#include "shell/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <optional>

#include "base/curl_easy.h"
#include "base/log.h"
#include "base/text.h"

namespace gw::shell {
namespace {

constexpr const char* kCancelled = "The request was cancelled.";
constexpr const char* kUnknown = "This request is not open any more.";
constexpr const char* kTooLarge = "The job service's answer was too large to hold.";
constexpr const char* kBodyTaken = "The answer's body is already being read.";

struct CurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

bool is_token(std::string_view text) {
  static constexpr std::string_view kExtra = "!#$%&'*+-.^_`|~";
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalnum(c) || kExtra.find(static_cast<char>(c)) != std::string_view::npos;
  });
}

// Headers the connection itself decides, as in the browser's own fetch: the
// page's values for them are dropped rather than refused.
bool managed_by_host(std::string_view name) {
  static constexpr std::string_view kManaged[] = {
      "host", "content-length", "transfer-encoding", "connection",         "keep-alive", "upgrade", "expect",
      "te",   "trailer",        "accept-encoding",   "proxy-authorization"};
  const std::string key = text::ascii_lower(name);
  return std::find(std::begin(kManaged), std::end(kManaged), key) != std::end(kManaged) || key.starts_with("proxy-");
}

std::string sentence_for(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return "The job service could not be reached.";
    case CURLE_OPERATION_TIMEDOUT:
      return "The job service did not answer in time.";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
      return "The secure connection to the job service could not be set up.";
    default:
      return "The connection to the job service failed.";
  }
}

}  // namespace

struct HttpClient::Request {
  std::mutex mutex;
  std::atomic<bool> abort{false};
  std::string abort_message;  // why the transfer was stopped, once `abort` is set

  HttpRequest request;
  HttpResponseHead building;
  bool head_complete = false;
  std::optional<Result<HttpResponseHead>> head;  // set once, handed out once
  HeadCallback on_head;
  bool head_taken = false;

  std::string held;
  bool body_reading = false;
  ChunkCallback on_chunk;
  EndCallback on_end;
  std::optional<Result<void>> outcome;  // the transfer's end
  bool ended = false;                   // on_end has run, or nobody will read

  // Called with the lock held.
  void settle_head(Result<HttpResponseHead> value) {
    if (head) return;
    head = std::move(value);
    if (on_head) {
      head_taken = true;
      std::exchange(on_head, nullptr)(std::move(*head));
    }
  }
  void settle_body(Result<void> value) {
    if (ended) return;
    ended = true;
    if (on_end) std::exchange(on_end, nullptr)(std::move(value));
    on_chunk = nullptr;
  }
  void stop(std::string message) {
    if (!abort.exchange(true)) abort_message = std::move(message);
  }
};

struct HttpClient::State {
  mutable std::mutex mutex;
  std::map<RequestId, std::shared_ptr<Request>> requests;
  RequestId next_id = 1;

  std::shared_ptr<Request> find(RequestId id) {
    std::lock_guard lock(mutex);
    auto it = requests.find(id);
    return it == requests.end() ? nullptr : it->second;
  }
  void forget(RequestId id) {
    std::lock_guard lock(mutex);
    requests.erase(id);
  }
};

namespace {

constexpr const char* kStalled = "The job service did not answer in time.";

// What the transfer's callbacks share.
struct Transfer {
  std::shared_ptr<HttpClient::Request> request;
  std::size_t max_held;
  CurlEasy* easy;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  auto& request = *transfer.request;
  transfer.easy->saw_data();
  const std::string_view line(data, size * count);
  std::lock_guard lock(request.mutex);
  if (request.head_complete) return size * count;  // trailers
  if (line.starts_with("HTTP/")) {
    // Each interim answer (100 Continue) starts a new set of headers.
    request.building = {};
    const auto space = line.find(' ');
    if (space != std::string_view::npos) {
      const std::string_view rest = line.substr(space + 1);
      request.building.status = std::atoi(std::string(rest.substr(0, 3)).c_str());
      if (rest.size() > 4) request.building.status_text = std::string(text::trimmed(rest.substr(4)));
    }
  } else if (text::trimmed(line).empty()) {
    if (request.building.status >= 200) {
      request.head_complete = true;
      request.settle_head(request.building);
    }
  } else if ((line.front() == ' ' || line.front() == '\t') && !request.building.headers.empty()) {
    request.building.headers.back().second += " " + std::string(text::trimmed(line));
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    request.building.headers.emplace_back(std::string(text::trimmed(line.substr(0, colon))),
                                          std::string(text::trimmed(line.substr(colon + 1))));
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  auto& request = *transfer.request;
  if (request.abort) return 0;
  transfer.easy->saw_data();
  std::lock_guard lock(request.mutex);
  if (!request.head_complete) {
    request.head_complete = true;
    request.settle_head(request.building);
  }
  if (request.ended) return size * count;  // the page stopped reading; the rest is dropped
  if (request.on_chunk) {
    request.on_chunk(std::string(data, size * count));
  } else {
    if (request.held.size() + size * count > transfer.max_held) {
      request.stop(kTooLarge);
      return 0;
    }
    request.held.append(data, size * count);
  }
  return size * count;
}

}  // namespace

HttpClient::HttpClient(HttpClientOptions options) : m_options(std::move(options)), m_state(std::make_shared<State>()) {}

HttpClient::~HttpClient() { cancel_all(); }

Result<HttpClient::RequestId> HttpClient::send(HttpRequest request) {
  GW_TRY(check_http_scope(request.url, m_options.scope));
  if (request.method.empty()) request.method = "GET";
  request.method = [&] {
    std::string upper = request.method;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    return upper;
  }();
  if (!is_token(request.method) || request.method == "CONNECT" || request.method == "TRACE" ||
      request.method == "TRACK") {
    return fail("The request's method is not one Gradewise can send.");
  }
  HttpHeaders headers;
  for (auto& [name, value] : request.headers) {
    if (!is_token(name) || value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      return fail("The request carries a header Gradewise cannot send.");
    }
    if (!managed_by_host(name)) headers.emplace_back(std::move(name), std::move(value));
  }
  request.headers = std::move(headers);

  // The query may carry what the page would rather not see in a log.
  gw::log::info("http: " + request.method + " " + request.url.substr(0, request.url.find_first_of("?#")));
  auto entry = std::make_shared<Request>();
  entry->request = std::move(request);
  RequestId id = 0;
  {
    std::lock_guard lock(m_state->mutex);
    id = m_state->next_id++;
    m_state->requests.emplace(id, entry);
  }

  const HttpClientOptions options = m_options;
  std::weak_ptr<State> state = m_state;
  m_options.pool->submit([entry, id, options, state] {
    CurlEasy curl({.stall_limit = options.stall_timeout,
                   .should_stop = [&entry] { return entry->abort.load(); },
                   .on_stall =
                       [&entry] {
                         std::lock_guard lock(entry->mutex);
                         entry->stop(kStalled);
                       }});
    Transfer transfer{.request = entry, .max_held = options.max_held_bytes, .easy = &curl};
    const HttpRequest& req = entry->request;
    CurlList header_list;
    for (const auto& [name, value] : req.headers) {
      const std::string line = value.empty() ? name + ";" : name + ": " + value;
      header_list.reset(curl_slist_append(header_list.release(), line.c_str()));
    }
    // Without this, curl waits for "100 Continue" before a body is sent.
    header_list.reset(curl_slist_append(header_list.release(), "Expect:"));

    CURLcode code = CURLE_FAILED_INIT;
    if (curl && header_list) {
      CURL* h = curl.handle();
      curl_easy_setopt(h, CURLOPT_URL, req.url.c_str());
      // The scope check read the URL as http or https, the only protocols
      // the handle speaks; a redirect is the page's answer, never followed here.
      curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
      curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
      curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
      curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
      if (req.method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
      } else if (!req.body.empty() || req.method == "POST" || req.method == "PUT" || req.method == "PATCH") {
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
        if (req.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
      } else if (req.method != "GET") {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
      }
      curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
      curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
      curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
      curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
      curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connect_timeout.count()));
      curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(options.total_timeout.count()));
      code = entry->abort ? CURLE_ABORTED_BY_CALLBACK : curl_easy_perform(h);
    }

    std::lock_guard lock(entry->mutex);
    Result<void> outcome{};
    if (entry->abort) {
      outcome = fail(entry->abort_message);
    } else if (code != CURLE_OK) {
      const char* reason = curl.error_text()[0] != '\0' ? curl.error_text() : curl_easy_strerror(code);
      gw::log::warn(std::string("http: request failed: ") + reason);
      outcome = fail(sentence_for(code));
    }
    // Forgotten before the last callbacks run, so that whoever they wake
    // finds the request closed. A request nobody has asked about yet stays
    // until its answer or body is taken.
    const bool head_ok = entry->head ? entry->head->ok() : outcome.ok();
    const bool head_asked = entry->head_taken || entry->on_head;
    const bool reading = entry->body_reading;
    if (reading || (head_asked && (entry->ended || !head_ok))) {
      if (auto alive = state.lock()) alive->forget(id);
    }
    if (!entry->head) {
      if (outcome) {
        entry->head_complete = true;
        entry->settle_head(entry->building);
      } else {
        entry->settle_head(outcome.error());
      }
    }
    if (reading) {
      entry->settle_body(outcome);
    } else {
      entry->outcome = outcome;
    }
  });
  return id;
}

void HttpClient::response(RequestId id, HeadCallback on_head) {
  auto entry = m_state->find(id);
  if (!entry) return on_head(fail(kUnknown));
  std::unique_lock lock(entry->mutex);
  if (entry->head_taken || entry->on_head) {
    lock.unlock();
    return on_head(fail("The answer to this request has already been asked for."));
  }
  if (entry->head) {
    entry->head_taken = true;
    Result<HttpResponseHead> head = *entry->head;
    // A failed answer has no body to read, so nothing more will be asked.
    const bool done = entry->ended || !head.ok();
    lock.unlock();
    if (done) m_state->forget(id);
    return on_head(std::move(head));
  }
  entry->on_head = std::move(on_head);
}

void HttpClient::read_body(RequestId id, ChunkCallback on_chunk, EndCallback on_end) {
  auto entry = m_state->find(id);
  if (!entry) return on_end(fail(kUnknown));
  std::unique_lock lock(entry->mutex);
  if (entry->body_reading) {
    lock.unlock();
    return on_end(fail(kBodyTaken));
  }
  entry->body_reading = true;
  if (!entry->held.empty()) on_chunk(std::exchange(entry->held, {}));
  if (entry->ended || entry->outcome) {
    // The transfer is over (or failed before any answer): all there is to
    // read has just been handed over.
    Result<void> outcome = entry->outcome ? *entry->outcome : Result<void>(fail(kCancelled));
    entry->ended = true;
    lock.unlock();
    m_state->forget(id);
    return on_end(std::move(outcome));
  }
  entry->on_chunk = std::move(on_chunk);
  entry->on_end = std::move(on_end);
}

void HttpClient::cancel(RequestId id) {
  auto entry = m_state->find(id);
  if (!entry) return;
  m_state->forget(id);
  std::lock_guard lock(entry->mutex);
  entry->stop(kCancelled);
  entry->settle_head(fail(kCancelled));
  entry->settle_body(fail(kCancelled));
}

void HttpClient::cancel_body(RequestId id) {
  auto entry = m_state->find(id);
  if (!entry) return;
  m_state->forget(id);
  std::lock_guard lock(entry->mutex);
  entry->stop(kCancelled);
  // The page asked for no more of the body: its read ends without an error.
  entry->settle_head(fail(kCancelled));
  entry->settle_body({});
}

void HttpClient::cancel_all() {
  std::map<RequestId, std::shared_ptr<Request>> all;
  {
    std::lock_guard lock(m_state->mutex);
    all.swap(m_state->requests);
  }
  for (auto& [id, entry] : all) {
    std::lock_guard lock(entry->mutex);
    entry->stop(kCancelled);
    entry->settle_head(fail(kCancelled));
    entry->settle_body(fail(kCancelled));
  }
}

std::size_t HttpClient::open_requests() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->requests.size();
}

}  // namespace gw::shell
