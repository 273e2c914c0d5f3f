#include "ota/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <string_view>
#include <cstdint>
#include <memory>
#include <mutex>

namespace gw::ota {
namespace {

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

struct Transfer {
  CURL* curl = nullptr;
  std::size_t max_body = 0;
  std::string body = {};
  bool too_large = false;
  bool not_success = false;
  const std::atomic<bool>* stop = nullptr;
  std::chrono::milliseconds stall_limit{};
  curl_off_t last_received = -1;
  std::chrono::steady_clock::time_point last_progress = std::chrono::steady_clock::now();
  bool stalled = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  long status = 0;
  curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) {
    // The status is all that matters; its body is not read.
    transfer->not_success = true;
    return CURL_WRITEFUNC_ERROR;
  }
  if (n > transfer->max_body - transfer->body.size()) {
    transfer->too_large = true;
    return CURL_WRITEFUNC_ERROR;
  }
  if (transfer->body.empty()) {
    // A declared length within the cap is reserved at once, saving the copies of growing.
    curl_off_t declared = -1;
    curl_easy_getinfo(transfer->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
    if (declared > 0 && static_cast<std::uint64_t>(declared) <= transfer->max_body) {
      transfer->body.reserve(static_cast<std::size_t>(declared));
    }
  }
  // Growth stops at the cap, so the buffer never holds room for more.
  const std::size_t needed = transfer->body.size() + n;
  if (needed > transfer->body.capacity()) {
    transfer->body.reserve(std::min(std::max(needed, 2 * transfer->body.capacity()), transfer->max_body));
  }
  transfer->body.append(data, n);
  return n;
}

// Called by curl at least once a second, also while nothing arrives.
int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->stop != nullptr && transfer->stop->load()) return 1;
  const auto now = std::chrono::steady_clock::now();
  if (received != transfer->last_received) {
    transfer->last_received = received;
    transfer->last_progress = now;
  } else if (now - transfer->last_progress > transfer->stall_limit) {
    transfer->stalled = true;
    return 1;
  }
  return 0;
}

bool is_https(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (url.size() < kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  }
  return true;
}

}  // namespace

Result<HttpResponse> http_get(const std::string& url, std::size_t max_body, const std::string& too_large,
                              const HttpOptions& options, const std::atomic<bool>* stop) {
  static std::once_flag init;
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return fail("the HTTP client could not start");
  Transfer transfer{.curl = curl.get(), .max_body = max_body, .stop = stop, .stall_limit = options.stall};
  char error[CURL_ERROR_SIZE] = {};

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  const bool secure = is_https(url);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  if (!options.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total.count()));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Gradewise bundle updater");

  const CURLcode code = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (transfer.too_large) return fail(too_large);
  if (transfer.stalled) {
    return fail("the release server stopped sending for " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(options.stall).count()) + " s");
  }
  if (transfer.not_success || (code == CURLE_OK && (status < 200 || status > 299))) {
    return HttpResponse{.status = status, .body = {}};
  }
  if (code != CURLE_OK) {
    std::string message = error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(code));
    // An HTTPS request starts on an allowed protocol, so only a redirect can meet a refused one.
    if (secure && code == CURLE_UNSUPPORTED_PROTOCOL) return fail("refused a redirect away from HTTPS: " + message);
    return fail(message);
  }
  return HttpResponse{.status = status, .body = std::move(transfer.body)};
}

}  // namespace gw::ota
