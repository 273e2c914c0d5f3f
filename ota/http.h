// The updaters' blocking HTTP client (libcurl): one GET whose body is capped
// while it is read, limited in total time and aborted when the transfer
// stalls or the owner asks it to stop. It speaks HTTP and HTTPS only. A
// request made over HTTPS follows redirects to HTTPS only; one made over plain
// HTTP (a release server on loopback) may be redirected to either. The same
// rule holds for the addresses a fetched document names (check_named_url).
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/result.h"

namespace gw::ota {

struct HttpOptions {
  std::chrono::milliseconds total = std::chrono::seconds(120);
  // A transfer that moves no byte for this long is abandoned.
  std::chrono::milliseconds stall = std::chrono::seconds(30);
  // Certificates (PEM) trusted instead of the system's; empty for the system's.
  std::filesystem::path ca_file = {};
};

struct HttpResponse {
  long status = 0;
  std::string body;  // empty unless the status is 2xx
};

// Each piece of a 2xx body as it arrives, before the next is read.
using BodySink = std::function<void(std::string_view)>;

// GETs `url`. A 2xx body longer than `max_body` fails with `too_large` as the
// message, without more than `max_body` bytes ever being held. Non-2xx
// answers are returned with their status and no body. A stop requested
// through `stop` aborts the transfer. `observe`, when given, sees every piece
// of the body as it is received.
[[nodiscard]] Result<HttpResponse> http_get(const std::string& url, std::size_t max_body, const std::string& too_large,
                                            const HttpOptions& options, std::stop_token stop = {},
                                            const BodySink& observe = {});

// Whether a document read from `document_url` may send the updater on to
// `named_url`, the address of the `what` it names ("bundle archive",
// "installer"): only HTTP and HTTPS are fetched, and a document read over
// HTTPS may name HTTPS addresses only, as its redirects may lead to HTTPS only.
[[nodiscard]] Result<void> check_named_url(std::string_view document_url, std::string_view named_url,
                                           std::string_view what);

}  // namespace gw::ota
