#pragma once
// Companion bridge: a local WebSocket server through which a key-pad plugin on this computer
// and tablet apps on the local network talk to the interface. Runs on a thread of its own with
// its own Asio runtime; the shell reaches it only through BridgeState.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>

#include <boost/asio/ip/address.hpp>

#include "broadcast.h"
#include "clock.h"
#include "events.h"
#include "folder.h"
#include "intent.h"
#include "live_connections.h"
#include "log.h"
#include "pair.h"
#include "restart.h"
#include "unauthenticated_limit.h"

namespace zefra::bridge {

// A peer is loopback when its IPv4 address starts with 127 (also written as an IPv4-mapped IPv6
// address, ::ffff:127.x.y.z) or it is the IPv6 address ::1.
bool is_loopback_address(const boost::asio::ip::address& address);

struct BridgeOptions {
    std::filesystem::path folder = default_bridge_folder();
    std::uint16_t first_port = 48799;
    std::uint16_t last_port = 48809;  // inclusive
    std::shared_ptr<const Clock> clock = system_clock();
    // Loopback peers log in with the token file; others (in LAN mode) with a device token or PIN.
    std::function<bool(const boost::asio::ip::address&)> is_loopback_peer = is_loopback_address;
    // Longest message a companion may send. Companion requests are a few hundred bytes; 64 KiB
    // leaves ample room while keeping one peer from making the host buffer megabytes. A longer
    // message ends that connection (close code 1009); others are unaffected.
    std::size_t max_message_bytes = std::size_t{64} * 1024;
    // Wait for a network device's first message.
    std::chrono::milliseconds auth_timeout{std::chrono::seconds(30)};
    // Wait for a network device's WebSocket handshake, so a silent TCP peer cannot hold a task forever.
    std::chrono::milliseconds handshake_timeout{std::chrono::seconds(30)};
    // Wait for a loopback companion's handshake and first message together. A local companion
    // answers in milliseconds; a short wait keeps a local process from holding places for long.
    std::chrono::milliseconds loopback_login_timeout{std::chrono::seconds(5)};
    // Runtime worker threads, the bridge thread included; 0: one per hardware thread.
    unsigned worker_threads = 0;
    Log log = stderr_log();
    PinSource pins = random_pin_source();
};

struct Runtime;

// Shared by the shell (command handlers), the bridge thread and every connection task.
struct BridgeState {
    BridgeState(std::shared_ptr<EventSink> events, BridgeOptions options);

    const BridgeOptions options;
    const std::shared_ptr<EventSink> events;
    const std::shared_ptr<Broadcast> outbound;  // interface -> every connected companion
    std::atomic<std::uint64_t> connected{0};     // companions past authentication
    PairState pairing;
    RestartQueue restart;
    LanIntent intent;
    // Connections still in their handshake or authentication, network and loopback peers apart.
    UnauthenticatedLimit unauthenticated_network{kMaxUnauthenticatedNetwork, kMaxUnauthenticatedNetworkPerAddress};
    UnauthenticatedLimit unauthenticated_loopback{kMaxUnauthenticatedLoopback, kMaxUnauthenticatedLoopback,
                                                  UnauthenticatedLimit::WhenFull::close_oldest};
    // Every accepted connection until it ends: revocation and LAN off close theirs.
    LiveConnections live;
    std::shared_ptr<Runtime> runtime;  // set by start_bridge

    void emit(const char* name, const Json& payload) const;
};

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
