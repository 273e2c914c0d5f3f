// Minisign public keys and signatures, read from their text file formats and
// checked with Ed25519. Both signature algorithms are accepted: the legacy
// one signs the file's bytes, the pre-hashed one signs their BLAKE2b-512
// digest. The trusted comment is covered by the global signature and checked
// too, as minisign itself does.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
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

// Checks a signature over bytes that arrive in pieces. The pre-hashed
// algorithm signs the digest, which grows as the bytes come; the legacy one
// signs the bytes themselves, so those are kept until finish().
class Verifier {
 public:
  // Fails at once when the signature was made with another key.
  [[nodiscard]] static Result<Verifier> start(const PublicKey& key, const Signature& signature);
  Verifier(Verifier&&) noexcept;
  Verifier& operator=(Verifier&&) noexcept;
  ~Verifier();

  void update(std::string_view bytes);
  // Whether the signature and its trusted comment hold for every byte given.
  [[nodiscard]] Result<void> finish();
  // The same, and the trusted comment, authentic once the signatures hold,
  // must be exactly `trusted_comment`: one key signs every kind of release,
  // and the comment is what says which kind, and which release, was signed.
  [[nodiscard]] Result<void> finish(std::string_view trusted_comment);

 private:
  struct State;
  explicit Verifier(std::unique_ptr<State> state);
  std::unique_ptr<State> m_state;
};

[[nodiscard]] Result<void> verify(const PublicKey& key, const Signature& signature, std::string_view data);

// Standard base64 (with padding) of UTF-8 text, as the update public key and
// manifest signatures carry the files above.
[[nodiscard]] Result<std::string> decode_base64_text(std::string_view base64);

// Starts checking a signature file given as base64 text, with the public key
// file given the same way (the update public key's form). `what` names the
// signed thing in the messages ("bundle", "installer").
[[nodiscard]] Result<Verifier> start_base64(std::string_view public_key_base64, std::string_view signature_base64,
                                            std::string_view what);

// Verifies `data` whole, with the key and signature given as for start_base64.
[[nodiscard]] Result<void> verify_base64(std::string_view public_key_base64, std::string_view signature_base64,
                                         std::string_view data, std::string_view what);

// The key id as minisign prints it: 16 upper-case hex digits.
[[nodiscard]] std::string key_id_text(const KeyId& id);

}  // namespace gw::ota::minisign
