#include "demo-server/auth.h"

#include <sodium.h>

#include <chrono>

#include "base/text.h"
#include "demo-server/world.h"

namespace gw::demo {

namespace {

constexpr std::int64_t kSessionSeconds = 7 * 24 * 3600;
// A token older than this is replaced on the next session read; the old one
// keeps working briefly so requests already in flight still pass.
constexpr std::int64_t kRefreshAfterSeconds = 24 * 3600;
constexpr std::int64_t kGraceSeconds = 60;

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string iso_from_seconds(std::int64_t seconds) {
  std::time_t t = seconds;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S.000Z", &tm);
  return buf;
}

void auth_error(httplib::Response& res, int status, const std::string& code, const std::string& message) {
  request_id(res);
  send_json(res, status, {{"error", {{"message", message}, {"code", code}}}});
}

json public_user(const json& user) {
  return {{"id", user["id"]},
          {"name", user["name"]},
          {"email", user["email"]},
          {"image", user.value("image", json())},
          {"emailVerified", true},
          {"createdAt", user.value("createdAt", "")},
          {"updatedAt", user.value("createdAt", "")}};
}

std::string bearer_token(const httplib::Request& req) {
  std::string header = req.get_header_value("authorization");
  static constexpr std::string_view kBearer = "Bearer ";
  if (header.size() <= kBearer.size() || header.compare(0, kBearer.size(), kBearer) != 0) return {};
  return header.substr(kBearer.size());
}

std::optional<json> parse_object(const httplib::Request& req, httplib::Response& res) {
  json body = req.body.empty() ? json::object() : json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    auth_error(res, 400, "INVALID_BODY", "The request body isn't valid JSON.");
    return std::nullopt;
  }
  return body;
}

// Signs the user in: a new token in `set-auth-token`, and the caller's old
// token (when it sent one) is retired so only the new one stays valid.
void finish_sign_in(World& world, const httplib::Request& req, httplib::Response& res, const std::string& user_id) {
  std::lock_guard lock(world.store->mutex());
  std::string old = bearer_token(req);
  if (!old.empty()) world.store->erase("session", token_hash(old));
  std::string token = open_session(*world.store, user_id);
  json* user = world.store->find("user", user_id);
  res.set_header("set-auth-token", token);
  request_id(res);
  send_json(res, 200, {{"redirect", false}, {"token", token}, {"user", public_user(*user)}});
}

}  // namespace

std::string hash_password(const std::string& password) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.c_str(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("out of memory while hashing a password");
  }
  return out;
}

bool verify_password(const std::string& hash, const std::string& password) {
  return crypto_pwhash_str_verify(hash.c_str(), password.c_str(), password.size()) == 0;
}

std::string token_hash(const std::string& token) {
  unsigned char digest[32];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr,
                     0);
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

std::string open_session(Store& store, const std::string& user_id) {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  char text[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(text, sizeof text, bytes, sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  std::string token = text;
  std::int64_t now = now_seconds();
  store.put("session", {{"id", token_hash(token)},
                        {"sessionId", Store::new_id("ses")},
                        {"userId", user_id},
                        {"createdAt", now},
                        {"expiresAt", now + kSessionSeconds}});
  return token;
}

void register_auth_routes(httplib::Server& server, World& world) {
  server.Get("/api/auth/get-session", [&world](const httplib::Request& req, httplib::Response& res) {
    request_id(res);
    std::lock_guard lock(world.store->mutex());
    std::string token = bearer_token(req);
    auto user_id = token.empty() ? std::nullopt : user_for_token(*world.store, "Bearer " + token);
    if (!user_id) return send_json(res, 200, nullptr);
    json session = *world.store->find("session", token_hash(token));
    if (now_seconds() - session["createdAt"].get<std::int64_t>() > kRefreshAfterSeconds) {
      std::string fresh = open_session(*world.store, *user_id);
      session["expiresAt"] = std::min(session["expiresAt"].get<std::int64_t>(), now_seconds() + kGraceSeconds);
      world.store->put("session", session);
      res.set_header("set-auth-token", fresh);
      session = *world.store->find("session", token_hash(fresh));
    }
    json* user = world.store->find("user", *user_id);
    send_json(res, 200,
              {{"user", public_user(*user)},
               {"session",
                {{"id", session["sessionId"]},
                 {"userId", *user_id},
                 {"createdAt", iso_from_seconds(session["createdAt"].get<std::int64_t>())},
                 {"expiresAt", iso_from_seconds(session["expiresAt"].get<std::int64_t>())}}}});
  });

  server.Post("/api/auth/sign-in/email", [&world](const httplib::Request& req, httplib::Response& res) {
    auto body = parse_object(req, res);
    if (!body) return;
    const json& email = (*body)["email"];
    const json& password = (*body)["password"];
    if (!email.is_string() || !password.is_string() || email.get<std::string>().empty() ||
        password.get<std::string>().empty()) {
      return auth_error(res, 400, "VALIDATION_ERROR", "Enter your email and password.");
    }
    const std::string wanted = gw::text::ascii_lower(email.get<std::string>());
    std::string user_id, hash;
    {
      std::lock_guard lock(world.store->mutex());
      for (json* user : world.store->where("user", "emailLower", wanted)) {
        user_id = (*user)["id"].get<std::string>();
        hash = user->value("passwordHash", "");
      }
    }
    // The hash check runs outside the lock: it is slow on purpose.
    if (user_id.empty() || hash.empty() || !verify_password(hash, password.get<std::string>())) {
      return auth_error(res, 401, "INVALID_EMAIL_OR_PASSWORD", "Invalid email or password.");
    }
    finish_sign_in(world, req, res, user_id);
  });

  server.Post("/api/auth/sign-out", [&world](const httplib::Request& req, httplib::Response& res) {
    request_id(res);
    std::lock_guard lock(world.store->mutex());
    std::string token = bearer_token(req);
    if (!token.empty()) world.store->erase("session", token_hash(token));
    send_json(res, 200, {{"success", true}});
  });

  server.Get("/api/auth/guest", [](const httplib::Request&, httplib::Response& res) {
    request_id(res);
    send_json(res, 200, {{"roles", {"teacher", "school_admin"}}});
  });

  server.Post("/api/auth/sign-in/guest", [&world](const httplib::Request& req, httplib::Response& res) {
    auto body = parse_object(req, res);
    if (!body) return;
    const json& role = (*body)["role"];
    if (!role.is_string() || (role != "teacher" && role != "school_admin")) {
      return auth_error(res, 400, "UNKNOWN_GUEST_ROLE", "That guest role isn't offered.");
    }
    finish_sign_in(world, req, res, role == "teacher" ? "usr_guest_teacher" : "usr_guest_admin");
  });
}

}  // namespace gw::demo
