// Checks on the table generated from this build's console output.
#include "asset_table.h"
#include "web_origin/asset_lookup.h"
#include "web_origin/asset_resolver.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vp::config {
namespace {

// Gives the form in which a Content-Security-Policy lists a script hash: the SHA-256 of the text
// in padded standard base64, inside single quotes.
std::string sha256_source(const std::string& plain) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
  // The length macro counts the terminating NUL as well, 45 bytes for a 32-byte digest, so the
  // buffer can be read as a C string below.
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

TEST(EmbeddedTable, KeysAreSortedAndEveryEntryDecompressesToItsSize) {
  const auto& table = embedded_asset_table();
  ASSERT_FALSE(table.assets.empty());
  EXPECT_TRUE(std::is_sorted(table.assets.begin(), table.assets.end(),
                             [](const auto& a, const auto& b) { return a.key < b.key; }));
  for (const auto& asset : table.assets) {
    EXPECT_TRUE(asset.key.starts_with("/")) << asset.key;
    EXPECT_EQ(asset.key.find('\\'), std::string_view::npos) << asset.key;
    const auto plain = web_origin::lookup_asset(table, asset.key);
    // Stops the test here, because the size check below dereferences the result.
    ASSERT_TRUE(plain.has_value()) << asset.key;
    EXPECT_EQ(plain->size(), asset.plain_size) << asset.key;
  }
}

// The <script> tags of a page that carry their code inline (no src attribute).
std::vector<std::string> inline_scripts(const std::string& html) {
  std::vector<std::string> found;
  // The search resumes one character after the last match, so each tag is found once. A tag that
  // is never closed takes the rest of the page as its text.
  for (std::size_t at = html.find("<script"); at != std::string::npos; at = html.find("<script", at + 1)) {
    const std::size_t end = html.find('>', at);
    const std::string tag = html.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
    // The leading space keeps an attribute such as data-src= from passing for src=.
    if (tag.find(" src=") == std::string::npos) found.push_back(tag);
  }
  return found;
}

// The generator lists no inline hashes, so the policy would block any inline
// script the console build put into the page.
TEST(EmbeddedTable, EntryPageHasNoInlineScriptsForItsEmptyHashList) {
  const auto& table = embedded_asset_table();
  const auto index = web_origin::lookup_asset(table, "/index.html");
  ASSERT_TRUE(index.has_value());
  EXPECT_NE(index->find("id=\"root\""), std::string::npos);
  // Without this, a page with no script tags at all would also give a count of zero below and
  // pass.
  EXPECT_NE(index->find("<script"), std::string::npos) << "the page loads its modules";
  const auto page = std::find_if(table.page_inline_hashes.begin(), table.page_inline_hashes.end(),
                                 [](const auto& p) { return p.key == "/index.html"; });
  ASSERT_NE(page, table.page_inline_hashes.end());
  EXPECT_EQ(inline_scripts(*index).size(), page->hashes.size());
}

// The digests are computed again from the decompressed scripts and compared as vectors, so a
// missing hash, an extra one or a different order fails.
TEST(EmbeddedTable, ScriptHashesAreTheModulesDigestsInKeyOrder) {
  const auto& table = embedded_asset_table();
  std::vector<std::string> expected;
  for (const auto& asset : table.assets) {
    if (asset.key.ends_with(".js"))
      expected.push_back(sha256_source(*web_origin::lookup_asset(table, asset.key)));
  }
  ASSERT_FALSE(expected.empty());
  std::vector<std::string> actual(table.script_hashes.begin(), table.script_hashes.end());
  EXPECT_EQ(actual, expected);
  // The quote and "sha256-" take 8 characters, the base64 of 32 bytes takes 44 and the closing
  // quote 1, which makes 53.
  for (const auto& hash : actual) EXPECT_EQ(hash.size(), 53u) << hash;
}

TEST(EmbeddedTable, EntryPageHeaderCarriesEveryModuleHash) {
  const auto& table = embedded_asset_table();
  // The policy handed in consists of script-src alone, so hashes appended to its end, one space
  // before each, extend that directive.
  const auto response = web_origin::resolve_asset_request(table, "http://127.0.0.1:1/", "http://127.0.0.1:1",
                                                          "http://127.0.0.1:1", "script-src 'self'");
  // A missing header becomes an empty string and fails the comparison.
  const auto csp = std::string(response.header("Content-Security-Policy").value_or(""));
  std::string expected = "script-src 'self'";
  for (auto hash : table.script_hashes) expected += " " + std::string(hash);
  EXPECT_EQ(csp, expected);
}

}  // namespace
}  // namespace vp::config
