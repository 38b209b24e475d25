#pragma once
// The bridge's commands in the shell's command channel.
#include <memory>
#include <string>

#include "commands/dispatcher.h"

namespace zefra::bridge {

struct BridgeState;

// "bridge_send", "bridge_connected_count", "bridge_get_pairing_info",
// "bridge_request_lan_toggle_intent", "bridge_set_lan_mode", "bridge_rotate_pin",
// "bridge_revoke_token".
void register_bridge_commands(Dispatcher& dispatcher, const std::shared_ptr<BridgeState>& state);

// The same seven for a bridge that could not start, so the interface gets answers instead of
// "command … not found": arguments are checked as usual; "bridge_send" drops the text and
// "bridge_connected_count" gives 0 (nothing is delivered, nobody is connected); the pairing
// commands fail with "bridge start: " and `reason`.
void register_disabled_bridge_commands(Dispatcher& dispatcher, const std::string& reason);

}  // namespace zefra::bridge
