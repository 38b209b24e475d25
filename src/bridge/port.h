#pragma once
// Listener side of the bridge: the LAN switch file, the port file and the listener loop.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/asio_compat.h"
#include "log.h"

namespace zefra::bridge {

struct BridgeState;

inline constexpr const char* kLoopbackAddress = "127.0.0.1";
inline constexpr const char* kLanAddress = "0.0.0.0";

// "lan_mode" from bridge.json; false when the file is missing, broken or of another shape.
bool load_lan_mode(const std::filesystem::path& folder);
// Writes {"lan_mode": …} two-space indented; the operating system's error text on failure.
std::optional<std::string> save_bridge_config(const std::filesystem::path& folder, bool lan_mode);
// bridge.port holds the bare decimal port, no line break.
void write_port_file(const std::filesystem::path& folder, std::uint16_t port, const Log& log);

// Binds, accepts and re-binds on restart signals until no port can be bound.
boost::asio::awaitable<void> run_listener(std::shared_ptr<BridgeState> state);

}  // namespace zefra::bridge
