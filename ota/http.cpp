#include "ota/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>

#include "base/curl_easy.h"
#include "base/text.h"

namespace gw::ota {
namespace {

struct Transfer {
  CurlEasy* easy = nullptr;
  std::size_t max_body = 0;
  // Takes each piece of the body, with the length the server declared (-1 when none).
  std::function<void(std::string_view, curl_off_t)> sink;
  std::size_t received = 0;
  bool too_large = false;
  bool not_success = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  transfer->easy->saw_data();
  long status = 0;
  curl_easy_getinfo(transfer->easy->handle(), CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) {
    // The status is all that matters; its body is not read.
    transfer->not_success = true;
    return CURL_WRITEFUNC_ERROR;
  }
  if (n > transfer->max_body - transfer->received) {
    transfer->too_large = true;
    return CURL_WRITEFUNC_ERROR;
  }
  curl_off_t declared = -1;
  curl_easy_getinfo(transfer->easy->handle(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
  transfer->received += n;
  transfer->sink(std::string_view(data, n), declared);
  return n;
}

bool is_https(std::string_view url) { return text::ascii_lower(url.substr(0, 8)) == "https://"; }
bool is_http(std::string_view url) { return text::ascii_lower(url.substr(0, 7)) == "http://"; }

// The GET itself: the status, with the body given to the transfer's sink.
Result<long> perform_get(const std::string& url, const std::string& too_large, const HttpOptions& options,
                         const std::stop_token& stop, Transfer& transfer) {
  CurlEasy easy({.stall_limit = options.stall, .should_stop = [&stop] { return stop.stop_requested(); }});
  if (!easy) return diagnostic("the HTTP client could not start");
  transfer.easy = &easy;

  CURL* c = easy.handle();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  const bool secure = is_https(url);
  // Without this, an address could make libcurl read a local file or speak
  // one of the many other protocols it knows.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  if (!options.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total.count()));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Gradewise bundle updater");

  const CURLcode code = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  transfer.easy = nullptr;
  if (transfer.too_large) return diagnostic(too_large);
  if (easy.stalled()) {
    return diagnostic("the release server stopped sending for " +
                      std::to_string(std::chrono::duration_cast<std::chrono::seconds>(options.stall).count()) + " s");
  }
  if (transfer.not_success || (code == CURLE_OK && (status < 200 || status > 299))) return status;
  if (code != CURLE_OK) {
    std::string message = easy.error_text()[0] != '\0' ? easy.error_text() : curl_easy_strerror(code);
    // An HTTPS request starts on an allowed protocol, so only a redirect can meet a refused one.
    if (secure && code == CURLE_UNSUPPORTED_PROTOCOL)
      return diagnostic("refused a redirect away from HTTPS: " + message);
    return diagnostic(message);
  }
  return status;
}

}  // namespace

Result<HttpResponse> http_get(const std::string& url, std::size_t max_body, const std::string& too_large,
                              const HttpOptions& options, std::stop_token stop, const BodySink& observe) {
  std::string body;
  Transfer transfer{.max_body = max_body, .sink = [&](std::string_view piece, curl_off_t declared) {
                      if (body.empty() && declared > 0 && static_cast<std::uint64_t>(declared) <= max_body) {
                        // A declared length within the cap is reserved at once, saving the copies of growing.
                        body.reserve(static_cast<std::size_t>(declared));
                      }
                      // Growth stops at the cap, so the buffer never holds room for more.
                      const std::size_t needed = body.size() + piece.size();
                      if (needed > body.capacity())
                        body.reserve(std::min(std::max(needed, 2 * body.capacity()), max_body));
                      body.append(piece);
                      if (observe) observe(piece);
                    }};
  auto status = GW_TRY(perform_get(url, too_large, options, stop, transfer));
  if (status < 200 || status > 299) return HttpResponse{.status = status, .body = {}};
  return HttpResponse{.status = status, .body = std::move(body)};
}

Result<void> check_named_url(std::string_view document_url, std::string_view named_url, std::string_view what) {
  if (!is_https(named_url) && !is_http(named_url)) {
    return diagnostic("the " + std::string(what) +
                      " address is neither HTTP nor HTTPS: " + text::escape_controls(named_url));
  }
  if (is_https(document_url) && !is_https(named_url)) {
    return diagnostic("refused the plain-HTTP " + std::string(what) +
                      " address named over HTTPS: " + text::escape_controls(named_url));
  }
  return {};
}

}  // namespace gw::ota
