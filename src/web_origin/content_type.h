#pragma once
// The Content-Type of an asset.
#include <string>
#include <string_view>

namespace vp::web_origin {

// The MIME type from the content where it is a known file format, otherwise
// from the key's extension.
std::string content_type_for(std::string_view key, std::string_view bytes);

}  // namespace vp::web_origin
