#pragma once
// The bridge's commands in the shell's command channel.
#include <memory>

#include "commands/dispatcher.h"

namespace zefra::bridge {

struct BridgeState;

// "bridge_send", "bridge_connected_count", "bridge_get_pairing_info",
// "bridge_request_lan_toggle_intent", "bridge_set_lan_mode", "bridge_rotate_pin",
// "bridge_revoke_token".
void register_bridge_commands(Dispatcher& dispatcher, const std::shared_ptr<BridgeState>& state);

}  // namespace zefra::bridge
