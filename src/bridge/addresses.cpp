#include "addresses.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

#include <boost/asio/ip/address.hpp>

#include "folder.h"

namespace zefra::bridge {

namespace {

bool reachable(const InterfaceAddress& a) {
    if (a.loopback) return false;
    boost::system::error_code ec;
    auto parsed = boost::asio::ip::make_address(a.address, ec);
    if (ec || parsed.is_loopback() || parsed.is_unspecified()) return false;
    if (parsed.is_v6()) {
        auto v6 = parsed.to_v6();
        if (v6.is_link_local() || v6.is_multicast()) return false;
        if (v6.is_v4_mapped()) return false;
    } else if (parsed.to_v4().is_multicast()) {
        return false;
    }
    return parsed.is_v6() == a.ipv6;
}

}  // namespace

std::vector<InterfaceAddress> reachable_addresses(std::vector<InterfaceAddress> all) {
    std::vector<InterfaceAddress> out;
    for (auto& a : all) {
        if (!reachable(a)) continue;
        bool seen = std::any_of(out.begin(), out.end(), [&](const InterfaceAddress& o) { return o.address == a.address; });
        if (!seen) out.push_back(std::move(a));
    }
    std::stable_partition(out.begin(), out.end(), [](const InterfaceAddress& a) { return !a.ipv6; });
    return out;
}

std::optional<std::uint16_t> read_port_file(const std::string& folder) {
    auto text = read_file(std::filesystem::path(folder) / kPortFileName);
    if (!text || text->empty()) return std::nullopt;
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc() || end != text->data() + text->size() || value == 0 || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

void register_address_commands(Dispatcher& dispatcher, AddressSource addresses, PortSource port) {
    dispatcher.add("bridge_addresses", [addresses = std::move(addresses), port = std::move(port)](const Json&) {
        Json list = Json::array();
        for (const auto& a : reachable_addresses(addresses()))
            list.push_back({{"interface", a.interface_name}, {"address", a.address}, {"family", a.ipv6 ? "ipv6" : "ipv4"}});
        auto p = port();
        return CommandResult::success(
            {{"platform", platform_name()}, {"port", p ? Json(*p) : Json(nullptr)}, {"addresses", std::move(list)}});
    });
}

}  // namespace zefra::bridge
