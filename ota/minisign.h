// Minisign public keys and signatures, read from their text file formats and
// checked with Ed25519. Both signature algorithms are accepted: the legacy
// one signs the file's bytes, the pre-hashed one signs their BLAKE2b-512
// digest. The trusted comment is covered by the global signature and checked
// too, as minisign itself does.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace gw::ota::minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

enum class Algorithm { Legacy, Prehashed };

struct Signature {
  Algorithm algorithm = Algorithm::Prehashed;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The two-line public key file ("untrusted comment: …", base64 key line).
[[nodiscard]] Result<PublicKey> parse_public_key(std::string_view file);
// The four-line signature file.
[[nodiscard]] Result<Signature> parse_signature(std::string_view file);

[[nodiscard]] Result<void> verify(const PublicKey& key, const Signature& signature, std::string_view data);

// Standard base64 (with padding) of UTF-8 text, as the update public key and
// manifest signatures carry the files above.
[[nodiscard]] Result<std::string> decode_base64_text(std::string_view base64);

// Verifies `data` against a signature file given as base64 text, with the
// public key file given the same way (the update public key's form). `what`
// names the signed thing in the messages ("bundle", "installer").
[[nodiscard]] Result<void> verify_base64(std::string_view public_key_base64, std::string_view signature_base64,
                                         std::string_view data, std::string_view what);

// The key id as minisign prints it: 16 upper-case hex digits.
[[nodiscard]] std::string key_id_text(const KeyId& id);

}  // namespace gw::ota::minisign
