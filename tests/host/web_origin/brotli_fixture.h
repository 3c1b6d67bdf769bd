#pragma once
// A small asset table built in the test: plain files compressed with brotli.
#include "asset_table.h"

#include <map>
#include <string>
#include <vector>

namespace vp::web_origin::testing {

std::string brotli(const std::string& plain);

class FixtureTable {
 public:
  // files: key -> plain bytes; raw: key -> stored bytes taken as they are.
  FixtureTable(const std::map<std::string, std::string>& files,
               const std::map<std::string, std::string>& raw = {},
               std::vector<std::string_view> script_hashes = {});
  FixtureTable(const FixtureTable&) = delete;
  FixtureTable& operator=(const FixtureTable&) = delete;

  const config::EmbeddedAssetTable& table() const { return table_; }

 private:
  std::vector<std::string> keys_;
  std::vector<std::vector<unsigned char>> stored_;
  std::vector<config::EmbeddedAsset> assets_;
  std::vector<std::string_view> hashes_;
  config::EmbeddedAssetTable table_;
};

}  // namespace vp::web_origin::testing
