// The page's form of requests and bodies for the host's HTTP client.
#include "shell/http_wire.h"

#include <gtest/gtest.h>

namespace gw::shell {
namespace {

using Json = nlohmann::ordered_json;

TEST(HttpWireRequest, ReadsThePagesRequest) {
  auto request = http_request_from_json(Json::parse(R"({
    "method": "POST", "url": "https://api.jobs.invalid/v1/x",
    "headers": [["Authorization", "Bearer a"], ["Accept", "text/event-stream"]],
    "body": "eyJhIjoxfQ=="})"));
  ASSERT_TRUE(request.ok()) << request.message();
  EXPECT_EQ(request->method, "POST");
  EXPECT_EQ(request->url, "https://api.jobs.invalid/v1/x");
  ASSERT_EQ(request->headers.size(), 2u);
  EXPECT_EQ(request->headers[1].second, "text/event-stream");
  EXPECT_EQ(request->body, R"({"a":1})");

  auto minimal = http_request_from_json(Json::parse(R"({"url": "https://a.jobs.invalid/", "headers": {"X-A": "1"},
                                                        "body": null})"));
  ASSERT_TRUE(minimal.ok());
  EXPECT_EQ(minimal->method, "GET");
  EXPECT_EQ(minimal->headers.at(0).first, "X-A");
}

TEST(HttpWireRequest, RefusesMalformedRequests) {
  for (const char* text : {R"([])", R"({})", R"({"url": 1})", R"({"url": "https://a.jobs.invalid", "method": 5})",
                           R"({"url": "https://a.jobs.invalid", "headers": "X-A: 1"})",
                           R"({"url": "https://a.jobs.invalid", "headers": [["X-A"]]})",
                           R"({"url": "https://a.jobs.invalid", "headers": {"X-A": 1}})",
                           R"({"url": "https://a.jobs.invalid", "body": "not base64!"})",
                           R"({"url": "https://a.jobs.invalid", "body": [1, 2]})"}) {
    EXPECT_FALSE(http_request_from_json(Json::parse(text)).ok()) << text;
  }
}

TEST(HttpWireHead, KeepsHeaderOrderAndRepeats) {
  const Json head = http_head_to_json(
      {.status = 200, .status_text = "OK", .headers = {{"Set-Thing", "a"}, {"Set-Thing", "b"}, {"X", ""}}});
  EXPECT_EQ(head, Json::parse(R"({"status": 200, "statusText": "OK",
                                  "headers": [["Set-Thing", "a"], ["Set-Thing", "b"], ["X", ""]]})"));
}

}  // namespace
}  // namespace gw::shell
