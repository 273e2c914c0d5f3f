#include "ota/minisign.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ota/testing/release_fixture.h"

namespace {

namespace minisign = gw::ota::minisign;
using namespace gw::ota::testing;
using ::testing::StartsWith;

std::string decoded(const std::string& base64) { return minisign::decode_base64_text(base64).value(); }

class MinisignTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_key.ok()); }
  minisign::PublicKey key() { return minisign::parse_public_key(read_file(m_key.public_path())).value(); }

  TempDir m_temp;
  SigningKey m_key{m_temp.path() / "key"};
};

TEST_F(MinisignTest, VerifiesWhatMinisignSignsInBothAlgorithms) {
  const std::string data = "bundle bytes\n";
  for (const bool legacy : {false, true}) {
    auto signature = minisign::parse_signature(decoded(m_key.sign(data, legacy)));
    ASSERT_TRUE(signature.ok()) << signature.message();
    EXPECT_EQ(signature->algorithm, legacy ? minisign::Algorithm::Legacy : minisign::Algorithm::Prehashed);
    EXPECT_EQ(signature->trusted_comment, "test release");
    EXPECT_TRUE(minisign::verify(key(), *signature, data).ok());
    EXPECT_EQ(minisign::verify(key(), *signature, data + "x").message(), "signature verification failed");

    auto forged_comment = *signature;
    forged_comment.trusted_comment = "another release";
    EXPECT_EQ(minisign::verify(key(), forged_comment, data).message(), "trusted comment verification failed");
  }
}

// Bytes given in pieces as they arrive verify as the whole does.
TEST_F(MinisignTest, VerifiesBytesGivenPieceByPiece) {
  std::string data(100000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 % 251);
  std::string altered = data;
  altered[54321] ^= 1;
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "pre-hashed");
    const auto signature = minisign::parse_signature(decoded(m_key.sign(data, legacy))).value();
    auto verify_in_pieces = [&](const std::string& bytes) {
      auto verifier = minisign::Verifier::start(key(), signature);
      EXPECT_TRUE(verifier.ok()) << verifier.message();
      std::size_t piece = 1;
      for (std::size_t at = 0; at < bytes.size(); at += piece, piece = piece * 3 + 1) {
        verifier->update(std::string_view(bytes).substr(at, piece));
      }
      return verifier->finish();
    };
    EXPECT_TRUE(verify_in_pieces(data).ok());
    EXPECT_EQ(verify_in_pieces(altered).message(), "signature verification failed");
    EXPECT_EQ(verify_in_pieces(data.substr(0, data.size() - 1)).message(), "signature verification failed");
  }
}

TEST_F(MinisignTest, KeyIdMustMatch) {
  SigningKey other(m_temp.path() / "other");
  ASSERT_TRUE(other.ok());
  auto signature = minisign::parse_signature(decoded(other.sign("data"))).value();
  // The key file's comment carries the id as minisign prints it.
  const std::string key_file = read_file(m_key.public_path());
  const std::string marker = "minisign public key ";
  const auto id_at = key_file.find(marker) + marker.size();
  const std::string expected_id = key_file.substr(id_at, key_file.find('\n', id_at) - id_at);
  EXPECT_EQ(minisign::key_id_text(key().key_id), expected_id);
  auto result = minisign::verify(key(), signature, "data");
  EXPECT_EQ(result.message(),
            "signature made with key " + minisign::key_id_text(signature.key_id) + ", expected key " + expected_id);
}

TEST(MinisignKeyId, PrintedAsMinisignPrintsIt) {
  // Little-endian bytes, upper-case hex, no leading zeros.
  const std::pair<minisign::KeyId, std::string> cases[] = {
      {{0x7A, 0x55, 0x37, 0xA7, 0x7F, 0x9D, 0xB3, 0x07}, "7B39D7FA737557A"},
      {{0x2B, 0xAA, 0xE7, 0x04, 0x7F, 0x28, 0x1B, 0x1B}, "1B1B287F04E7AA2B"},
      {{0x01, 0, 0, 0, 0, 0, 0, 0}, "1"},
      {{}, "0"},
  };
  for (const auto& [id, text] : cases) EXPECT_EQ(minisign::key_id_text(id), text);
}

TEST_F(MinisignTest, MalformedFilesAreRejected) {
  const std::string good_key = read_file(m_key.public_path());
  const std::string good_signature = decoded(m_key.sign("data"));
  ASSERT_TRUE(minisign::parse_signature(good_signature).ok());
  auto replace_line = [](const std::string& text, std::size_t index, const std::string& line) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
      auto end = text.find('\n', at);
      lines.push_back(text.substr(at, end - at));
      at = end == std::string::npos ? text.size() : end + 1;
    }
    lines.at(index) = line;
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
  };

  const std::string bad_keys[] = {
      "",
      "untrusted comment: only one line\n",
      replace_line(good_key, 0, "comment without the prefix"),
      replace_line(good_key, 1, "not base64!"),
      replace_line(good_key, 1, base64("Ed" + std::string(30, 'k'))),  // too short
      replace_line(good_key, 1, base64("XX" + std::string(40, 'k'))),  // unknown algorithm
  };
  for (const auto& text : bad_keys) EXPECT_FALSE(minisign::parse_public_key(text).ok()) << text;

  const std::string bad_signatures[] = {
      "",
      replace_line(good_signature, 0, "no prefix"),
      replace_line(good_signature, 2, "trusted: wrong prefix"),
      replace_line(good_signature, 1, base64("ED" + std::string(10, 's'))),
      replace_line(good_signature, 1, base64("Zz" + std::string(72, 's'))),
      replace_line(good_signature, 3, base64(std::string(63, 'g'))),
      good_signature.substr(0, good_signature.rfind('\n', good_signature.size() - 2)),  // three lines
  };
  for (const auto& text : bad_signatures) EXPECT_FALSE(minisign::parse_signature(text).ok()) << text;

  // Windows line ends are read like plain ones.
  std::string crlf;
  for (char c : good_signature) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  auto parsed = minisign::parse_signature(crlf);
  ASSERT_TRUE(parsed.ok());
  EXPECT_TRUE(minisign::verify(key(), *parsed, "data").ok());
}

TEST(MinisignText, Base64MustDecodeToUtf8) {
  EXPECT_EQ(minisign::decode_base64_text(base64("caf\xc3\xa9\n")).value(), "caf\xc3\xa9\n");
  EXPECT_FALSE(minisign::decode_base64_text("%%%").ok());
  EXPECT_FALSE(minisign::decode_base64_text(base64("abc").substr(0, 3)).ok());  // cut short
  for (const char* invalid : {"\xff", "\xc3", "\xc0\xaf", "\xed\xa0\x80", "a\xe2\x82"}) {
    EXPECT_FALSE(minisign::decode_base64_text(base64(invalid)).ok()) << base64(invalid);
  }
}

}  // namespace
