#pragma once
// The minisign public key (base64 of the key file) that update packages must
// be signed with.
#include <string_view>

namespace vp::commands {

// The application configuration's key. Kept in a file of its own so that a
// test program can link its own definition in place of this one.
std::string_view update_public_key();

}  // namespace vp::commands
