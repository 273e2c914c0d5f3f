// How the host's HTTP client meets the page: a request as the page sends it,
// and the answer's head and body chunks as the page receives them. Bodies
// travel as base64 text, so that any bytes (and a UTF-8 sequence cut between
// two chunks) reach the page unchanged through the JSON channel.
#pragma once

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/http_client.h"

namespace gw::shell {

// {method?: string, url: string, headers?: [[name, value], ...] | {name: value},
//  body?: base64 string | null}
[[nodiscard]] Result<HttpRequest> http_request_from_json(const nlohmann::ordered_json& value);

// {status, statusText, headers: [[name, value], ...]}
[[nodiscard]] nlohmann::ordered_json http_head_to_json(const HttpResponseHead& head);

}  // namespace gw::shell
