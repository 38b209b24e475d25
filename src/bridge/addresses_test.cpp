// Which of this computer's addresses the settings screen offers, and the command that gives them.
#include <fstream>

#include <boost/asio/ip/address.hpp>

#include "addresses.h"
#include "test_support.h"

namespace zefra::bridge::testing {
namespace {

TEST(Addresses, OnlyAddressesADeviceOnTheNetworkCanReachAreKept) {
    struct Case {
        InterfaceAddress in;
        bool kept;
    };
    const Case cases[] = {
        {{"wlan0", "192.168.1.20", false, false}, true},
        {{"eth0", "10.0.0.5", false, false}, true},
        {{"eth0", "2001:db8::5", true, false}, true},
        {{"eth0", "fd00::1", true, false}, true},
        {{"lo", "127.0.0.1", false, true}, false},
        {{"lo", "::1", true, true}, false},
        {{"odd", "127.0.0.2", false, false}, false},     // loopback address on an interface not marked so
        {{"eth0", "fe80::1", true, false}, false},       // link-local: needs a zone
        {{"eth0", "0.0.0.0", false, false}, false},
        {{"eth0", "::ffff:192.168.1.20", true, false}, false},
        {{"eth0", "not an address", false, false}, false},
        {{"eth0", "192.168.1.21", true, false}, false},  // family mislabelled by the source
    };
    for (const auto& c : cases) {
        auto out = reachable_addresses({c.in});
        EXPECT_EQ(out.size(), c.kept ? 1u : 0u) << c.in.address;
    }
}

TEST(Addresses, IPv4ComesFirstAndEachAddressOnce) {
    auto out = reachable_addresses({{"eth0", "2001:db8::5", true, false},
                                    {"wlan0", "192.168.1.20", false, false},
                                    {"eth0", "10.0.0.5", false, false},
                                    {"br0", "192.168.1.20", false, false}});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], (InterfaceAddress{"wlan0", "192.168.1.20", false, false}));
    EXPECT_EQ(out[1].address, "10.0.0.5");
    EXPECT_EQ(out[2].address, "2001:db8::5");
}

TEST(Addresses, PortFileIsReadOnlyWhenItHoldsAPort) {
    const std::pair<std::string, std::optional<std::uint16_t>> cases[] = {
        {"48799", 48799}, {"1", 1}, {"65535", 65535}, {"0", std::nullopt}, {"65536", std::nullopt},
        {"48799\n", std::nullopt}, {"-1", std::nullopt}, {"", std::nullopt}, {"abc", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        ScratchFolder folder;
        std::ofstream(folder.path() / "bridge.port") << text;
        EXPECT_EQ(read_port_file(folder.path().string()), expected) << text;
    }
    ScratchFolder empty;
    EXPECT_EQ(read_port_file(empty.path().string()), std::nullopt);
}

TEST(Addresses, CommandAnswersFilteredAddressesPortAndPlatform) {
    Dispatcher commands;
    register_address_commands(
        commands,
        [] {
            return std::vector<InterfaceAddress>{{"lo", "127.0.0.1", false, true},
                                                 {"eth0", "2001:db8::5", true, false},
                                                 {"wlan0", "192.168.1.20", false, false}};
        },
        [] { return std::optional<std::uint16_t>(48801); });
    auto result = commands.invoke("bridge_addresses", Json::object());
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.value.dump(),
              Json({{"platform", platform_name()},
                    {"port", 48801},
                    {"addresses", Json::array({Json{{"interface", "wlan0"}, {"address", "192.168.1.20"}, {"family", "ipv4"}},
                                               Json{{"interface", "eth0"}, {"address", "2001:db8::5"}, {"family", "ipv6"}}})}})
                  .dump());

    Dispatcher off;
    register_address_commands(off, [] { return std::vector<InterfaceAddress>{}; }, [] { return std::optional<std::uint16_t>(); });
    auto none = off.invoke("bridge_addresses", Json::object());
    ASSERT_TRUE(none.ok);
    EXPECT_TRUE(none.value.at("port").is_null());
    EXPECT_TRUE(none.value.at("addresses").empty());
}

TEST(Addresses, TheSystemListsItsLoopbackWithParsableAddresses) {
    auto all = platform_addresses();
    bool loopback = false;
    for (const auto& a : all) {
        boost::system::error_code ec;
        auto parsed = boost::asio::ip::make_address(a.address, ec);
        EXPECT_FALSE(ec) << a.interface_name << " " << a.address;
        if (!ec) {
            EXPECT_EQ(parsed.is_v6(), a.ipv6) << a.address;
        }
        loopback |= a.loopback && a.address == "127.0.0.1";
    }
    EXPECT_TRUE(loopback);  // every system this runs on has 127.0.0.1 up
    for (const auto& a : reachable_addresses(all)) EXPECT_FALSE(a.loopback) << a.address;
}

}  // namespace
}  // namespace zefra::bridge::testing
