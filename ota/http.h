// The bundle updater's blocking HTTP client (libcurl): one GET whose body is
// capped while it is read, limited in total time and aborted when the
// transfer stalls or the owner asks it to stop. A request made over HTTPS
// follows redirects to HTTPS only; one made over plain HTTP (a release
// server on loopback) may be redirected to either.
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

// GETs `url`. A 2xx body longer than `max_body` fails with `too_large` as the
// message, without more than `max_body` bytes ever being held. Non-2xx
// answers are returned with their status and no body. A stop requested
// through `stop` aborts the transfer.
[[nodiscard]] Result<HttpResponse> http_get(const std::string& url, std::size_t max_body, const std::string& too_large,
                                            const HttpOptions& options, std::stop_token stop = {});

// The same GET with a 2xx body handed to `sink` piece by piece as it arrives
// instead of held; the result is the status. The sink has seen only a part of
// the body whenever the result is an error, and nothing when the status is not 2xx.
using BodySink = std::function<void(std::string_view)>;
[[nodiscard]] Result<long> http_get_streamed(const std::string& url, std::size_t max_body, const std::string& too_large,
                                             const HttpOptions& options, std::stop_token stop, const BodySink& sink);

}  // namespace gw::ota
