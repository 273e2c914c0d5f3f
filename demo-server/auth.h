// Sign-in for the demo server: Argon2id password hashes, random bearer
// session tokens of which only a BLAKE2b hash is stored, and the guest roles
// that sign into the demo school.
#pragma once

#include <string>

#include "demo-server/store.h"

namespace gw::demo {

// Argon2id hash in libsodium's self-describing string form.
[[nodiscard]] std::string hash_password(const std::string& password);
[[nodiscard]] bool verify_password(const std::string& hash, const std::string& password);

// Hex BLAKE2b-256 of a session token: the key a session is stored under.
[[nodiscard]] std::string token_hash(const std::string& token);

// Makes a session for a user and returns its token. Caller holds the lock.
[[nodiscard]] std::string open_session(Store& store, const std::string& user_id);

}  // namespace gw::demo
