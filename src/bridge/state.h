#pragma once
// What the shell's command handlers, the bridge thread and every connection task share. The files
// that run the bridge (bridge.cpp, port.cpp, server.cpp, commands.cpp) all point down to it.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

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

}  // namespace zefra::bridge
