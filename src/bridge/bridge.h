#pragma once
// Companion bridge: a local WebSocket server through which a key-pad plugin on this computer
// and tablet apps on the local network talk to the interface. Runs on a thread of its own with
// its own Asio runtime; the shell reaches it only through BridgeState.
#include <memory>
#include <system_error>

#include "events.h"
#include "state.h"

namespace zefra::bridge {

// The synchronous preparation only: queue, counter, paired devices, loopback token file.
std::shared_ptr<BridgeState> prepare_bridge(std::shared_ptr<EventSink> events, BridgeOptions options = {});

// Thrown by start_bridge when the bridge thread cannot be created: the host cannot continue.
class BridgeThreadError : public std::system_error {
public:
    using std::system_error::system_error;
};

// Preparation, then the listener runs on its own thread with its own io_context. Throws
// BridgeThreadError if that thread cannot be created; anything else thrown comes from the
// preparation.
std::shared_ptr<BridgeState> start_bridge(std::shared_ptr<EventSink> events, BridgeOptions options = {});

// Stops the runtime and waits until its threads have ended and its sockets are closed. The host
// never calls this (the bridge ends with the process); tests and tools do.
void stop_bridge(const std::shared_ptr<BridgeState>& state);

}  // namespace zefra::bridge
