// The settings screen hears of each pairing from the bridge, without the device's token.
#include <fstream>

#include "bridge.h"
#include "test_support.h"

namespace zefra::bridge::testing {
namespace {

class PairedEventTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(folder.path() / "bridge.json") << R"({"lan_mode": true})";
        BridgeOptions o;
        o.folder = folder.path();
        o.first_port = first;
        o.last_port = static_cast<std::uint16_t>(first + 10);
        o.clock = clock;
        o.is_loopback_peer = [](const asio::ip::address& a) { return a == asio::ip::make_address("127.0.0.1"); };
        o.worker_threads = 2;
        o.log = log.sink();
        o.pins = [] { return 123456u; };
        state = start_bridge(events, o);
        ASSERT_TRUE(events->wait_count("bridge:listener-changed", 1));
        port = events->named("bridge:listener-changed").back().payload.at("port").get<std::uint16_t>();
    }
    void TearDown() override { stop_bridge(state); }

    // Sends one pair request from a LAN address and returns the bridge's answer.
    std::string pair(const std::string& message) {
        Client c(port, "127.0.0.2");
        c.read();  // the network prompt
        c.send(message);
        return c.read();
    }

    ScratchFolder folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    LogLines log;
    std::shared_ptr<EventLog> events = std::make_shared<EventLog>();
    std::uint16_t first = find_free_ports(11);
    std::shared_ptr<BridgeState> state;
    std::uint16_t port = 0;
};

TEST_F(PairedEventTest, EachPairingIsAnnouncedWithLabelAndTimeButNoToken) {
    struct Case {
        std::string message;
        Json label;
    };
    const Case cases[] = {
        {R"({"event":"pair","pin":"123456","label":"Tablet de Ana"})", "Tablet de Ana"},
        {R"({"event":"pair","pin":"123456"})", nullptr},
        {R"({"event":"pair","pin":"123456","label":null})", nullptr},
    };
    std::size_t count = 0;
    for (const auto& c : cases) {
        auto reply = common::Json::parse(pair(c.message));
        ASSERT_EQ(reply.at("event"), "paired") << c.message;
        ASSERT_TRUE(events->wait_count("bridge:paired", ++count)) << c.message;
        auto payload = events->named("bridge:paired").back().payload;
        EXPECT_EQ(payload, (Json{{"label", c.label}, {"paired_at", *clock->unix_seconds()}})) << c.message;
        EXPECT_EQ(payload.dump().find(reply.at("token").get<std::string>()), std::string::npos);
    }
    EXPECT_EQ(state->pairing.devices().size(), std::size(cases));
}

TEST_F(PairedEventTest, RefusedPairingsAnnounceNothing) {
    EXPECT_EQ(pair(R"({"event":"pair","pin":"654321"})"), R"({"event":"auth-failed","reason":"wrong-pin"})");
    clock->advance(61s);  // past the lock-out and the PIN's life: LAN stays on, the PIN is gone
    EXPECT_EQ(pair(R"({"event":"pair","pin":"123456"})"), R"({"event":"auth-failed","reason":"lan-disabled"})");
    // A later successful pairing is the first event, so none was queued for the refusals.
    state->pairing.rotate_pin();
    ASSERT_EQ(common::Json::parse(pair(R"({"event":"pair","pin":"123456"})")).at("event"), "paired");
    ASSERT_TRUE(events->wait_count("bridge:paired", 1));
    EXPECT_EQ(events->named("bridge:paired").size(), 1u);
}

}  // namespace
}  // namespace zefra::bridge::testing
