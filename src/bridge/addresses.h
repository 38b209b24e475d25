#pragma once
// This computer's network addresses, for the settings screen to tell a tablet where to connect.
// The system's list comes from one platform file per system (addresses_linux.cpp,
// addresses_windows.cpp); the filtering and the command are shared.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/dispatcher.h"

namespace zefra::bridge {

struct InterfaceAddress {
    std::string interface_name;
    std::string address;  // numeric text, without a zone or port
    bool ipv6 = false;
    bool loopback = false;  // the system marks the interface as loopback

    bool operator==(const InterfaceAddress&) const = default;
};

using AddressSource = std::function<std::vector<InterfaceAddress>()>;
// Every address of every interface that is up; empty when the system cannot list them.
std::vector<InterfaceAddress> platform_addresses();
// "linux" or "windows": which instructions the interface shows.
const char* platform_name();

// What a device on the network could reach: no loopback interfaces or addresses, no unspecified
// or IPv6 link-local addresses (they need a zone a tablet cannot type); IPv4 first, each address once.
std::vector<InterfaceAddress> reachable_addresses(std::vector<InterfaceAddress> all);

using PortSource = std::function<std::optional<std::uint16_t>()>;
// The port in a bridge.port file in `folder`; nothing when missing or not a port number.
std::optional<std::uint16_t> read_port_file(const std::string& folder);

// "bridge_addresses": {"platform", "port" (number or null), "addresses": [{"interface", "address",
// "family": "ipv4" | "ipv6"}]}.
void register_address_commands(Dispatcher& dispatcher, AddressSource addresses, PortSource port);

}  // namespace zefra::bridge
