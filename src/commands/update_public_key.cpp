/*
 * Answers the update key straight from the application configuration's updater section.
 */
#include "commands/update_public_key.h"

#include "app_config.h"

namespace vp::commands {

std::string_view update_public_key() { return config::app_config().updater.pubkey; }

}  // namespace vp::commands
