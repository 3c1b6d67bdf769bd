#pragma once
// The Content-Security-Policy header of a page: the configured policy with
// the table's script hashes admitted in script-src.
#include "asset_table.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vp::web_origin {

// The policy with the hashes added to script-src (after 'self' when missing).
std::string build_security_header(std::string_view policy, std::span<const std::string_view> script_hashes);

// Script hashes admitted on a page: the table's module hashes, then the page's
// inline-script hashes (none for this build's pages).
std::vector<std::string_view> page_script_hashes(const config::EmbeddedAssetTable& table,
                                                 std::string_view page_key);

}  // namespace vp::web_origin
