// Which open connections a revocation or the LAN switched off ends, and with which reason.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "live_connections.h"

namespace zefra::bridge {
namespace {

struct Connections {
    // Adds a connection named `name`; false when it was refused.
    bool add(const std::string& name, bool network, std::optional<std::uint64_t> period = std::nullopt,
             const std::string& device = "") {
        auto entry = live.add(network, period.value_or(live.lan_period()),
                              [this, name](std::string_view reason) { closed[name] = std::string(reason); });
        if (!entry) return false;
        if (!device.empty()) entry->set_device(device);
        entries.emplace(name, std::move(*entry));
        return true;
    }
    LiveConnections live;
    std::map<std::string, LiveConnections::Entry> entries;
    std::map<std::string, std::string> closed;  // name -> reason
};

TEST(LiveConnections, RevocationClosesThatDevicesConnectionsOnly) {
    Connections c;
    ASSERT_TRUE(c.add("tablet", true, std::nullopt, "aaaa"));
    ASSERT_TRUE(c.add("tablet again", true, std::nullopt, "aaaa"));
    ASSERT_TRUE(c.add("phone", true, std::nullopt, "bbbb"));
    ASSERT_TRUE(c.add("still logging in", true));
    ASSERT_TRUE(c.add("key-pad", false));

    EXPECT_EQ(c.live.close_device("aaab"), 0U);
    EXPECT_EQ(c.live.close_device(""), 0U);  // connections without a device are never matched
    EXPECT_EQ(c.live.close_device("aaaa"), 2U);
    EXPECT_EQ(c.closed, (std::map<std::string, std::string>{{"tablet", "device-revoked"},
                                                            {"tablet again", "device-revoked"}}));
    EXPECT_EQ(c.live.close_device("aaaa"), 0U);  // each is told once
}

TEST(LiveConnections, LanOffClosesNetworkConnectionsAndRefusesLateOnesFromBefore) {
    Connections c;
    ASSERT_TRUE(c.add("tablet", true, std::nullopt, "aaaa"));
    ASSERT_TRUE(c.add("logging in", true));
    ASSERT_TRUE(c.add("key-pad", false));
    const auto before = c.live.lan_period();

    EXPECT_EQ(c.live.close_network(), 2U);
    EXPECT_EQ(c.closed, (std::map<std::string, std::string>{{"tablet", "lan-disabled"}, {"logging in", "lan-disabled"}}));

    // Accepted before the switch-off but added after it: refused. Loopback ones are never refused.
    EXPECT_FALSE(c.add("late tablet", true, before));
    EXPECT_TRUE(c.add("late key-pad", false, before));
    // Accepted after it (the LAN on again): kept until the next switch-off.
    EXPECT_TRUE(c.add("new tablet", true));
    EXPECT_EQ(c.live.close_network(), 1U);
    EXPECT_EQ(c.closed.count("new tablet"), 1U);
    EXPECT_EQ(c.closed.count("key-pad") + c.closed.count("late key-pad"), 0U);

    // An ended connection leaves the list.
    EXPECT_EQ(c.live.count(), 5U);
    c.entries.erase("tablet");
    EXPECT_EQ(c.live.count(), 4U);
}

}  // namespace
}  // namespace zefra::bridge
