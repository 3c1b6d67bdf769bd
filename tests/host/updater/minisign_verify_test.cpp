/*
 * Signs a small package with the real minisign program, then hands the result, whole or altered,
 * to the verifier and compares the outcome with an expected error text or with no error. The
 * fixture makes the keys and the package file afresh for each test. Signing works on the file on
 * disk while verifying takes bytes from the test, so the two can be made to differ. A valid
 * signature or key travels as base64 around minisign's own text, which itself holds base64 lines.
 */
#include "updater/minisign_verify.h"

#include "result_testing.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vp::updater {
namespace {

using vp::testing::failure_text;

using testing::SignatureAlgorithm;

// One key pair and one signed package per test, made with minisign itself.
class MinisignVerify : public ::testing::Test {
 protected:
  void SetUp() override {
    keys_ = testing::make_keys(folder_.path(), "release");
    package_ = "#!/bin/sh\necho installer\n";
    testing::write_file(folder_.path() / "package", package_);
  }
  std::string signed_with(SignatureAlgorithm algorithm) {
    return testing::sign_file(keys_, folder_.path() / "package", algorithm);
  }
  // Returns nullopt when the verifier accepts, otherwise its error text. `signature_file` is
  // minisign's plain text; the outer base64 is added here.
  std::optional<std::string> verify(const std::string& package, const std::string& signature_file) {
    return failure_text(verify_minisign(testing::bytes_of(package), keys_.pubkey_base64(),
                                        testing::to_base64(signature_file)));
  }

  testing::TempFolder folder_;
  testing::MinisignKeys keys_;
  std::string package_;
};

TEST_F(MinisignVerify, AcceptsBothAlgorithms) {
  for (auto algorithm : {SignatureAlgorithm::prehashed, SignatureAlgorithm::legacy}) {
    const std::string signature = signed_with(algorithm);
    EXPECT_EQ(verify(package_, signature), std::nullopt);
    const auto decoded = decode_signature(testing::to_base64(signature));
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded.value().prehashed, algorithm == SignatureAlgorithm::prehashed);
    EXPECT_EQ(decoded.value().trusted_comment, "vellicor test release");
  }
}

TEST_F(MinisignVerify, KeyIdIsTheOneMinisignPrints) {
  const auto key = decode_public_key(keys_.pubkey_base64());
  ASSERT_TRUE(key.ok()) << key.error();
  const std::string file = testing::read_file(keys_.public_key);
  // The id is matched between the fixed words before it and the newline after it, so a digit
  // missing or added at either end fails.
  EXPECT_NE(file.find("minisign public key " + key_id_text(key.value().key_id) + "\n"), std::string::npos)
      << file;
}

// The last byte is the highest: 66 6d e0 b4 bf db ba 00 reads backwards as 00BADBBFB4E06D66, and
// the leading 00 is dropped. Zeros inside the number stay, and an id of zero still prints one
// digit.
TEST(KeyIdText, LittleEndianWithoutLeadingZeros) {
  EXPECT_EQ(key_id_text({0x66, 0x6d, 0xe0, 0xb4, 0xbf, 0xdb, 0xba, 0x00}), "BADBBFB4E06D66");
  EXPECT_EQ(key_id_text({0x01, 0, 0, 0, 0, 0, 0, 0x80}), "8000000000000001");
  EXPECT_EQ(key_id_text({}), "0");
}

TEST_F(MinisignVerify, RefusesTamperedPackagesAndComments) {
  for (auto algorithm : {SignatureAlgorithm::prehashed, SignatureAlgorithm::legacy}) {
    const std::string signature = signed_with(algorithm);

    std::string tampered = package_;
    // The package ends in a newline, so size - 2 is the last letter of "installer"; flipping the
    // lowest bit turns r (0x72) into s (0x73) and keeps the length.
    tampered[tampered.size() - 2] ^= 0x01;
    EXPECT_EQ(verify(tampered, signature), "the update signature does not match the downloaded package");
    EXPECT_EQ(verify(package_ + "x", signature),
              "the update signature does not match the downloaded package");
    EXPECT_EQ(verify("", signature), "the update signature does not match the downloaded package");

    std::string comment_changed = signature;
    const auto at = comment_changed.find("vellicor test release");
    ASSERT_NE(at, std::string::npos);
    // Eight characters replace eight, so the layout stays intact. The package signature still
    // matches; the global signature, which covers the trusted comment, is what must fail.
    comment_changed.replace(at, 8, "VELLICOR");
    EXPECT_EQ(verify(package_, comment_changed),
              "the trusted comment of the update signature does not verify");
  }
}

TEST_F(MinisignVerify, RefusesASignatureOfAnotherKey) {
  const auto other = testing::make_keys(folder_.path(), "other");
  const std::string signature =
      testing::sign_file(other, folder_.path() / "package", SignatureAlgorithm::prehashed);
  const auto result = verify(package_, signature);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->starts_with("the update was signed with the key ")) << *result;
}

TEST_F(MinisignVerify, RefusesUndecodableSignaturesAndKeys) {
  const std::string good = signed_with(SignatureAlgorithm::prehashed);
  // getline drops the newlines, so the cases that rebuild the file with one line replaced put them
  // back.
  std::istringstream lines(good);
  std::string comment, sig_line, trusted, global;
  std::getline(lines, comment);
  std::getline(lines, sig_line);
  std::getline(lines, trusted);
  std::getline(lines, global);
  const std::string pub = keys_.pubkey_base64();
  std::string algorithm_changed = sig_line;
  // U is 010100 and X is 010111. The upper two bits belong to the first byte, which stays E; the
  // lower four turn the second from D (0x44) into t (0x74). The length is unchanged, so the length
  // check cannot catch it first.
  algorithm_changed[1] = 'X';  // "RU..." -> "RX...": the algorithm bytes change

  // An empty signature decodes to empty text and so fails on its layout, not its base64. RWQ= is
  // valid base64 for just two bytes, so it gets as far as the length check.
  const struct {
    std::string signature_base64;
    std::string pubkey_base64;
    const char* error;
  } cases[] = {
      {"not base64!", pub, "the update signature is not valid base64"},
      {"", pub,
       "the update signature is not a minisign signature file (comment, signature, trusted comment, "
       "global signature)"},
      {testing::to_base64(sig_line + "\n"), pub,
       "the update signature is not a minisign signature file (comment, signature, trusted comment, global "
       "signature)"},
      {testing::to_base64(comment + "\n@@@@\n" + trusted + "\n" + global + "\n"), pub,
       "the update signature line is not valid base64"},
      {testing::to_base64(comment + "\nRWQ=\n" + trusted + "\n" + global + "\n"), pub,
       "the update signature has the wrong length"},
      {testing::to_base64(comment + "\n" + algorithm_changed + "\n" + trusted + "\n" + global + "\n"), pub,
       "the update signature uses an unknown algorithm"},
      {testing::to_base64(comment + "\n" + sig_line + "\n" + trusted + "\n%%\n"), pub,
       "the global signature of the update is not valid base64"},
      {testing::to_base64(good), "", "the update public key is empty"},
      {testing::to_base64(good), "#", "the update public key is not valid base64"},
      {testing::to_base64(good), testing::to_base64("untrusted comment: x\nRWQ=\n"),
       "the update public key has the wrong length"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure_text(verify_minisign(testing::bytes_of(package_), c.pubkey_base64, c.signature_base64)),
              c.error)
        << c.signature_base64;
  }
}

TEST_F(MinisignVerify, AcceptsCrLfFilesAndABareKeyLine) {
  std::string signature = signed_with(SignatureAlgorithm::legacy);
  std::string crlf;
  for (char c : signature) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(verify(package_, crlf), std::nullopt);

  const std::string pub = testing::read_file(keys_.public_key);
  // Drops the comment line and keeps the key line.
  const std::string key_line = pub.substr(pub.find('\n') + 1);
  EXPECT_EQ(failure_text(verify_minisign(testing::bytes_of(package_), testing::to_base64(key_line),
                                         testing::to_base64(signature))),
            std::nullopt);
}

}  // namespace
}  // namespace vp::updater
