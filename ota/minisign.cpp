#include "ota/minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

#include "base/base64.h"
#include "base/text.h"

namespace gw::ota::minisign {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

bool ensure_sodium() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Splits into lines at "\n", dropping one "\r" before it.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

Result<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  const auto bytes = base64::decode(text);
  if (!bytes) return diagnostic("invalid base64");
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    std::uint32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, code = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      code = (code << 6) | (cc & 0x3F);
    }
    static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (code < kMin[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

std::string key_id_text(const KeyId& id) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // minisign prints the id as a little-endian number, in hex without leading zeros.
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    out.push_back(kDigits[*it >> 4]);
    out.push_back(kDigits[*it & 15]);
  }
  const auto first = out.find_first_not_of('0');
  return first == std::string::npos ? "0" : out.substr(first);
}

Result<std::string> decode_base64_text(std::string_view base64) {
  auto bytes = GW_TRY(decode_base64(base64));
  std::string text(bytes.begin(), bytes.end());
  if (!valid_utf8(text)) return diagnostic("not UTF-8 text");
  return text;
}

Result<PublicKey> parse_public_key(std::string_view file) {
  const auto lines = lines_of(file);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrusted)) {
    return diagnostic("invalid public key: expected an untrusted comment and a key line");
  }
  auto bytes = decode_base64(lines[1]);
  if (!bytes || bytes->size() != 42) return diagnostic("invalid public key: the key line is not a minisign key");
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return diagnostic("invalid public key: unsupported algorithm");
  PublicKey key;
  std::memcpy(key.key_id.data(), bytes->data() + 2, 8);
  std::memcpy(key.key.data(), bytes->data() + 10, 32);
  return key;
}

Result<Signature> parse_signature(std::string_view file) {
  const auto lines = lines_of(file);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return diagnostic("invalid signature: expected four lines with an untrusted and a trusted comment");
  }
  auto bytes = decode_base64(lines[1]);
  if (!bytes || bytes->size() != 74)
    return diagnostic("invalid signature: the signature line is not a minisign signature");
  Signature signature;
  if ((*bytes)[0] == 'E' && (*bytes)[1] == 'd') {
    signature.algorithm = Algorithm::Legacy;
  } else if ((*bytes)[0] == 'E' && (*bytes)[1] == 'D') {
    signature.algorithm = Algorithm::Prehashed;
  } else {
    return diagnostic("invalid signature: unsupported algorithm");
  }
  std::memcpy(signature.key_id.data(), bytes->data() + 2, 8);
  std::memcpy(signature.signature.data(), bytes->data() + 10, 64);
  signature.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  auto global = decode_base64(lines[3]);
  if (!global || global->size() != 64) return diagnostic("invalid signature: the global signature line is malformed");
  std::memcpy(signature.global_signature.data(), global->data(), 64);
  return signature;
}

struct Verifier::State {
  PublicKey key;
  Signature signature;
  crypto_generichash_state digest;
  std::string kept;  // the legacy algorithm's bytes
};

Verifier::Verifier(std::unique_ptr<State> state) : m_state(std::move(state)) {}
Verifier::Verifier(Verifier&&) noexcept = default;
Verifier& Verifier::operator=(Verifier&&) noexcept = default;
Verifier::~Verifier() = default;

Result<Verifier> Verifier::start(const PublicKey& key, const Signature& signature) {
  if (!ensure_sodium()) return diagnostic("the signature library could not start");
  if (key.key_id != signature.key_id) {
    return diagnostic("signature made with key " + key_id_text(signature.key_id) + ", expected key " +
                      key_id_text(key.key_id));
  }
  auto state = std::make_unique<State>();
  state->key = key;
  state->signature = signature;
  if (signature.algorithm == Algorithm::Prehashed) {
    crypto_generichash_init(&state->digest, nullptr, 0, crypto_generichash_BYTES_MAX);
  }
  return Verifier(std::move(state));
}

void Verifier::update(std::string_view bytes) {
  if (m_state->signature.algorithm == Algorithm::Prehashed) {
    crypto_generichash_update(&m_state->digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  } else {
    m_state->kept.append(bytes);
  }
}

Result<void> Verifier::finish() {
  const auto& key = m_state->key;
  const auto& signature = m_state->signature;
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  const unsigned char* message = nullptr;
  unsigned long long message_size = 0;
  if (signature.algorithm == Algorithm::Prehashed) {
    crypto_generichash_final(&m_state->digest, digest.data(), digest.size());
    message = digest.data();
    message_size = digest.size();
  } else {
    message = reinterpret_cast<const unsigned char*>(m_state->kept.data());
    message_size = m_state->kept.size();
  }
  const bool signed_ok =
      crypto_sign_verify_detached(signature.signature.data(), message, message_size, key.key.data()) == 0;
  m_state->kept = std::string();
  if (!signed_ok) return diagnostic("signature verification failed");
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(), key.key.data()) !=
      0) {
    return diagnostic("trusted comment verification failed");
  }
  return {};
}

Result<void> Verifier::finish(std::string_view trusted_comment) {
  GW_TRY(finish());
  const auto& signed_comment = m_state->signature.trusted_comment;
  if (signed_comment != trusted_comment) {
    return diagnostic("the signature's trusted comment is \"" + text::escape_controls(signed_comment) +
                      "\", expected \"" + text::escape_controls(trusted_comment) + "\"");
  }
  return {};
}

Result<void> verify(const PublicKey& key, const Signature& signature, std::string_view data) {
  auto verifier = GW_TRY(Verifier::start(key, signature));
  verifier.update(data);
  return verifier.finish();
}

Result<Verifier> start_base64(std::string_view public_key_base64, std::string_view signature_base64,
                              std::string_view what) {
  auto key_text = decode_base64_text(text::trimmed(public_key_base64));
  if (!key_text) return diagnostic("cannot decode the update public key: " + key_text.message());
  auto key = GW_TRY(parse_public_key(*key_text));
  auto signature_text = decode_base64_text(text::trimmed(signature_base64));
  if (!signature_text) {
    return diagnostic("cannot decode the " + std::string(what) + " signature: " + signature_text.message());
  }
  auto signature = GW_TRY(parse_signature(*signature_text));
  return Verifier::start(key, signature);
}

Result<void> verify_base64(std::string_view public_key_base64, std::string_view signature_base64, std::string_view data,
                           std::string_view what) {
  auto verifier = GW_TRY(start_base64(public_key_base64, signature_base64, what));
  verifier.update(data);
  return verifier.finish();
}

}  // namespace gw::ota::minisign
