#pragma once
// How a web view's request URL names an asset of the table.
#include <string>
#include <string_view>

namespace vp::web_origin {

// The request URL reduced to the path that names an asset: query and fragment
// cut, local origin removed, one trailing "/" dropped, percent-decoded,
// "index.html" for an empty path, one leading "/" removed.
std::string request_path(std::string_view request_url, std::string_view local_origin);

// The path as a table key: segments split at "/" and "\", empty and "."
// segments dropped, joined behind a leading "/".
std::string asset_key(std::string_view path);

// Percent-decodes text; byte sequences that are not UTF-8 become U+FFFD.
std::string percent_decode(std::string_view text);

// Bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace vp::web_origin
