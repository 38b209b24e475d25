#pragma once
// The bridge at host start-up: started with its commands, or off with its commands still
// answering. Only a bridge thread that cannot be created ends the host.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "commands/dispatcher.h"
#include "log.h"

namespace zefra::bridge {

struct BridgeState;

// start_bridge with the host's event sink, as the start-up hook calls it.
using BridgeStarter = std::function<std::shared_ptr<BridgeState>()>;

// Runs `start` and registers the seven bridge commands on `dispatcher` whatever happens: on the
// started bridge, or in their disabled state (register_disabled_bridge_commands) when start-up
// throws, after logging "[bridge] failed to start: …". Returns the error text when the failure is
// fatal (BridgeThreadError: the host cannot continue and must end); nothing otherwise.
std::optional<std::string> start_bridge_with_commands(Dispatcher& dispatcher, const BridgeStarter& start,
                                                      const Log& log);

}  // namespace zefra::bridge
