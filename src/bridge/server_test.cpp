// The bridge end to end: real WebSocket clients over loopback against a running bridge.
#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>

#include "commands.h"
#include "folder.h"
#include "pair.h"
#include "port.h"
#include "test_support.h"

namespace zefra::bridge::testing {
namespace {

const std::string kLoopbackPrompt = R"({"event":"loopback-auth-required","version":1})";
const std::string kNetworkPrompt = R"({"event":"auth-required","version":1})";
const std::string kAuthed = R"({"event":"authed"})";
std::string refusal(const std::string& reason) { return R"({"event":"auth-failed","reason":")" + reason + "\"}"; }

// How a connection the bridge ends is told why.
std::string close_text(const std::optional<websocket::close_reason>& why) {
    if (!why) return "<no close frame>";
    return std::to_string(why->code) + " " + std::string(why->reason.c_str());
}
const std::string kClosedRevoked = "1008 device-revoked";
const std::string kClosedLanOff = "1008 lan-disabled";

std::string slurp(const std::filesystem::path& p) {
    auto content = read_file(p);
    return content ? *content : std::string("<missing>");
}

class BridgeTest : public ::testing::Test {
protected:
    void TearDown() override { stop_bridge(state); }

    BridgeOptions options() {
        BridgeOptions o;
        o.folder = folder.path();
        o.first_port = first;
        o.last_port = static_cast<std::uint16_t>(first + 10);
        o.clock = clock;
        // Only 127.0.0.1 counts as this machine; clients from 127.0.0.2 play LAN devices.
        o.is_loopback_peer = [](const asio::ip::address& a) { return a == asio::ip::make_address("127.0.0.1"); };
        o.auth_timeout = 300ms;
        o.handshake_timeout = 2s;
        o.loopback_login_timeout = 1s;
        o.worker_threads = 2;
        o.log = log.sink();
        o.pins = [this] { return pin_number.load(); };
        return o;
    }

    void write_lan_mode(bool on) {
        std::ofstream(folder.path() / "bridge.json") << (on ? R"({"lan_mode": true})" : R"({"lan_mode": false})");
    }

    // Starts the bridge and waits for its first bind; returns the port.
    std::uint16_t start() {
        state = start_bridge(events, options());
        commands = std::make_unique<Dispatcher>();
        register_bridge_commands(*commands, state);
        EXPECT_TRUE(events->wait_count("bridge:listener-changed", listener_events_before() + 1));
        return current_port();
    }

    std::size_t listener_events_before() { return seen_listener_events_++; }
    std::uint16_t current_port() {
        auto changed = events->named("bridge:listener-changed");
        return changed.empty() ? 0 : changed.back().payload.at("port").get<std::uint16_t>();
    }

    CommandResult invoke(const std::string& name, const Json& args = Json::object()) {
        return commands->invoke(name, args);
    }

    std::string loopback_token() { return *read_loopback_token(folder.path()); }

    // A loopback companion past authentication and announced to the interface.
    std::unique_ptr<Client> companion(std::uint16_t port) {
        auto before = events->named("bridge:plugin-connected").size();
        auto c = std::make_unique<Client>(port);
        EXPECT_EQ(c->read(), kLoopbackPrompt);
        c->send(common::Json{{"token", loopback_token()}}.dump());
        EXPECT_EQ(c->read(), kAuthed);
        EXPECT_TRUE(events->wait_count("bridge:plugin-connected", before + 1));
        return c;
    }

    std::string pair(std::uint16_t port, const std::string& message) {
        Client c(port, "127.0.0.2");
        EXPECT_EQ(c.read(), kNetworkPrompt);
        c.send(message);
        return c.read();
    }

    ScratchFolder folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    LogLines log;
    std::shared_ptr<EventLog> events = std::make_shared<EventLog>();
    std::uint16_t first = find_free_ports(11);
    std::atomic<std::uint32_t> pin_number{42};
    std::shared_ptr<BridgeState> state;
    std::unique_ptr<Dispatcher> commands;
    std::size_t seen_listener_events_ = 0;
};

// --- listener ----------------------------------------------------------------------------

TEST_F(BridgeTest, BindsFirstFreePortWritesPortFileThenLogsAndAnnounces) {
    PortSquatter busy(first, first + 1);
    std::uint16_t port = start();
    const std::uint16_t expected = first + 2;
    EXPECT_EQ(port, expected);
    EXPECT_EQ(slurp(folder.path() / "bridge.port"), std::to_string(expected));  // no line break
    auto changed = events->named("bridge:listener-changed");
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].payload.dump(), R"({"lan_mode":false,"port":)" + std::to_string(expected) + "}");

    auto wrote = "[bridge] wrote port file " + (folder.path() / "bridge.port").string() + " -> " + std::to_string(expected);
    auto listening = "[bridge] listening on 127.0.0.1:" + std::to_string(expected) + " (lan_mode=false)";
    ASSERT_TRUE(log.has(wrote));
    ASSERT_TRUE(log.has(listening));
    EXPECT_LT(log.index_of(wrote), log.index_of(listening));
}

TEST_F(BridgeTest, AllPortsTakenDisablesTheBridgeForGood) {
    PortSquatter busy(first, first + 10);
    state = start_bridge(events, options());
    commands = std::make_unique<Dispatcher>();
    register_bridge_commands(*commands, state);
    std::string line = "[bridge] no available port in " + std::to_string(first) + "..=" + std::to_string(first + 10) +
                       "; bridge disabled";
    ASSERT_TRUE(log.wait_line(line));

    busy.acceptors.clear();  // ports free again: the bridge must still not come back
    state->restart.signal();
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "bridge.port"));
    EXPECT_TRUE(events->named("bridge:listener-changed").empty());
    EXPECT_FALSE(log.has("[bridge] restart signal recibida"));
    // The commands keep answering.
    EXPECT_TRUE(invoke("bridge_send", {{"msg", "x"}}).ok);
    EXPECT_EQ(invoke("bridge_connected_count").value, 0);
}

TEST_F(BridgeTest, LanSwitchRebindsAndLanOffEndsNetworkConnectionsOnly) {
    std::uint16_t port = start();
    auto local = companion(port);

    auto intent = invoke("bridge_request_lan_toggle_intent").value.get<std::string>();
    ASSERT_TRUE(invoke("bridge_set_lan_mode", {{"enabled", true}, {"intentToken", intent}}).ok);
    ASSERT_TRUE(events->wait_count("bridge:listener-changed", 2));
    std::uint16_t lan_port = current_port();
    EXPECT_EQ(events->named("bridge:listener-changed").back().payload,
              (Json{{"lan_mode", true}, {"port", lan_port}}));
    EXPECT_TRUE(log.has("[bridge] restart signal recibida"));
    EXPECT_TRUE(log.has("[bridge] listener cerrado, rebind en próxima iteración"));
    EXPECT_TRUE(log.has("[bridge] listening on 0.0.0.0:" + std::to_string(lan_port) + " (lan_mode=true)"));
    EXPECT_EQ(slurp(folder.path() / "bridge.port"), std::to_string(lan_port));

    // A LAN device now gets the network prompt and pairs; the earlier companion still relays.
    const std::string pin = invoke("bridge_get_pairing_info").value.at("pin");
    Client tablet(lan_port, "127.0.0.2");
    EXPECT_EQ(tablet.read(), kNetworkPrompt);
    tablet.send(common::Json{{"event", "pair"}, {"pin", pin}}.dump());
    EXPECT_EQ(common::Json::parse(tablet.read()).at("event"), "paired");
    ASSERT_TRUE(events->wait_count("bridge:plugin-connected", 2));
    Client logging_in(lan_port, "127.0.0.3");  // has the prompt, has not logged in yet
    EXPECT_EQ(logging_in.read(), kNetworkPrompt);
    auto local_after_lan_on = companion(lan_port);  // loopback peers keep the loopback login
    ASSERT_TRUE(invoke("bridge_send", {{"msg", "after-lan-on"}}).ok);
    for (auto* c : {local.get(), &tablet, local_after_lan_on.get()}) EXPECT_EQ(c->read(), "after-lan-on");
    EXPECT_EQ(invoke("bridge_connected_count").value, 3);

    // LAN off: the network connections end, with the reason when past the login; loopback ones stay.
    intent = invoke("bridge_request_lan_toggle_intent").value.get<std::string>();
    ASSERT_TRUE(invoke("bridge_set_lan_mode", {{"enabled", false}, {"intentToken", intent}}).ok);
    ASSERT_TRUE(events->wait_count("bridge:listener-changed", 3));
    EXPECT_EQ(events->named("bridge:listener-changed").back().payload.at("lan_mode"), false);
    EXPECT_EQ(close_text(tablet.closed_with()), kClosedLanOff);
    EXPECT_TRUE(logging_in.closed_without_message());
    EXPECT_TRUE(log.wait_line("[bridge] LAN desactivada: 2 conexiones de red cerradas"));
    EXPECT_TRUE(log.wait_line("[bridge] conexión " + peer_text(tablet, "127.0.0.2") + " cerrada por el bridge: lan-disabled"));
    ASSERT_TRUE(eventually([&] { return invoke("bridge_connected_count").value == 2; }));
    ASSERT_TRUE(invoke("bridge_send", {{"msg", "after-lan-off"}}).ok);
    EXPECT_EQ(local->read(), "after-lan-off");
    EXPECT_EQ(local_after_lan_on->read(), "after-lan-off");
}

TEST_F(BridgeTest, QueuedRestartsEachRebindAndConnectionsAreStillServed) {
    std::uint16_t port = start();
    for (int i = 0; i < 3; ++i) state->restart.signal();
    try {
        Client early(port);  // may land before the restarts or be dropped with the old listener
    } catch (const std::exception&) {
    }
    ASSERT_TRUE(events->wait_count("bridge:listener-changed", 4));
    auto late = companion(current_port());
    ASSERT_TRUE(invoke("bridge_send", {{"msg", "m"}}).ok);
    EXPECT_EQ(late->read(), "m");
}

TEST_F(BridgeTest, ConnectionsClosedWithTheListenerAreUncountedAndAnnouncedOnce) {
    struct Case {
        std::string name;
        std::function<void()> stop_listener;
        std::string ended_line;  // logged when the listener ends by itself; empty: stop_bridge waits
    };
    const Case cases[] = {
        {"LAN switch with every port taken",
         [this] {
             auto intent = invoke("bridge_request_lan_toggle_intent").value.get<std::string>();
             ASSERT_TRUE(invoke("bridge_set_lan_mode", {{"enabled", true}, {"intentToken", intent}}).ok);
         },
         "[bridge] no available port in " + std::to_string(first) + "..=" + std::to_string(first + 10) +
             "; bridge disabled"},
        {"bridge stopped", [this] { stop_bridge(state); }, ""},
    };
    // Every port stays free on 127.0.0.1 but is taken for a LAN listener on 0.0.0.0.
    PortSquatter lan_ports_taken(first, first + 10, "127.0.0.2");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_lan_mode(false);
        std::uint16_t port = start();
        auto disconnected_before = events->named("bridge:plugin-disconnected").size();
        auto a = companion(port);
        auto b = companion(port);
        const std::string peers[] = {peer_text(*a), peer_text(*b)};
        ASSERT_EQ(invoke("bridge_connected_count").value, 2);

        c.stop_listener();
        if (!c.ended_line.empty()) {
            EXPECT_TRUE(log.wait_line(c.ended_line));
        }
        EXPECT_TRUE(a->closed_without_message());
        EXPECT_TRUE(b->closed_without_message());
        EXPECT_TRUE(events->wait_count("bridge:plugin-disconnected", disconnected_before + 2));
        for (const auto& peer : peers) EXPECT_TRUE(log.wait_line("[bridge] cliente desconectado de " + peer)) << peer;
        EXPECT_EQ(invoke("bridge_connected_count").value, 0);

        stop_bridge(state);  // every task has ended now: nothing more may be announced
        EXPECT_EQ(events->named("bridge:plugin-disconnected").size(), disconnected_before + 2);
        EXPECT_EQ(invoke("bridge_connected_count").value, 0);
    }
}

// --- loopback authentication -------------------------------------------------------------

TEST_F(BridgeTest, LoopbackTokenMustMatchExactly) {
    std::uint16_t port = start();
    std::string token = loopback_token();
    ASSERT_EQ(token.size(), 64u);
    std::string one_changed = token;
    one_changed[17] = one_changed[17] == 'a' ? 'b' : 'a';

    struct Case {
        std::string name, message, reply;
    };
    const Case cases[] = {
        {"exact", common::Json{{"token", token}}.dump(), kAuthed},
        {"unknown fields ignored", common::Json{{"token", token}, {"extra", 1}}.dump(), kAuthed},
        {"one character changed", common::Json{{"token", one_changed}}.dump(), refusal("bad-token")},
        {"one character short", common::Json{{"token", token.substr(0, 63)}}.dump(), refusal("bad-token")},
        {"one character long", common::Json{{"token", token + "0"}}.dump(), refusal("bad-token")},
        {"empty", R"({"token":""})", refusal("bad-token")},
        {"number", R"({"token":5})", refusal("bad-format")},
        {"missing", R"({"tok":"x"})", refusal("bad-format")},
        {"not json", "hello", refusal("bad-format")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Client client(port);
        EXPECT_EQ(client.read(), kLoopbackPrompt);
        client.send(c.message);
        EXPECT_EQ(client.read(), c.reply);
        if (c.reply != kAuthed) {
            EXPECT_TRUE(client.closed_without_message());
        }
    }
}

TEST_F(BridgeTest, SilentOrBinaryLoopbackPeerIsClosedWithoutReply) {
    std::uint16_t port = start();
    {
        Client silent(port);
        EXPECT_EQ(silent.read(), kLoopbackPrompt);
        EXPECT_TRUE(silent.closed_without_message());  // after the (shortened) 30 s wait
        EXPECT_TRUE(log.wait_line("[bridge] loopback-auth: peer " + peer_text(silent) + " cerró/timeout"));
    }
    {
        Client binary(port);
        EXPECT_EQ(binary.read(), kLoopbackPrompt);
        binary.send_binary(common::Json{{"token", loopback_token()}}.dump());
        EXPECT_TRUE(binary.closed_without_message());
        EXPECT_TRUE(log.wait_line("[bridge] loopback-auth: peer " + peer_text(binary) + " cerró/timeout"));
    }
    EXPECT_EQ(invoke("bridge_connected_count").value, 0);
}

TEST_F(BridgeTest, MissingTokenFileClosesWithoutReply) {
    std::uint16_t port = start();
    std::string token = loopback_token();
    std::filesystem::remove(folder.path() / "bridge.token");
    Client client(port);
    EXPECT_EQ(client.read(), kLoopbackPrompt);
    client.send(common::Json{{"token", token}}.dump());
    EXPECT_TRUE(client.closed_without_message());
    EXPECT_TRUE(log.wait_line("[bridge] loopback-auth: no hay token persistido"));
}

// --- network authentication and pairing --------------------------------------------------

TEST_F(BridgeTest, PinWithLeadingZerosWrongThenLockedThenPaired) {
    write_lan_mode(true);
    std::uint16_t port = start();
    ASSERT_EQ(invoke("bridge_get_pairing_info").value.at("pin"), "000042");

    {
        Client c(port, "127.0.0.2");
        EXPECT_EQ(c.read(), kNetworkPrompt);
        c.send(R"({"event":"pair","pin":"42"})");  // the number without its zeros is another text
        EXPECT_EQ(c.read(), refusal("wrong-pin"));
        EXPECT_TRUE(c.closed_without_message());
        EXPECT_TRUE(log.wait_line("[bridge] " + peer_text(c, "127.0.0.2") + " pair fallido: wrong-pin"));
    }
    EXPECT_EQ(pair(port, R"({"event":"pair","pin":"000042"})"), refusal("locked"));
    clock->advance(4999ms);
    EXPECT_EQ(pair(port, R"({"event":"pair","pin":"000042"})"), refusal("locked"));
    clock->advance(1ms);

    Client tablet(port, "127.0.0.2");
    EXPECT_EQ(tablet.read(), kNetworkPrompt);
    tablet.send(R"({"event":"pair","pin":"000042","label":"Tablet de Ana"})");
    auto reply = common::Json::parse(tablet.read());
    EXPECT_EQ(reply.at("event"), "paired");
    std::string token = reply.at("token");
    EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{32}")));
    EXPECT_TRUE(log.wait_line("[bridge] " + peer_text(tablet, "127.0.0.2") + " pareado con éxito"));

    // The PIN is not used up; a device without a label is stored with null.
    auto second = common::Json::parse(pair(port, R"({"event":"pair","pin":"000042","label":null})"));
    EXPECT_EQ(second.at("event"), "paired");
    auto file = common::Json::parse(slurp(folder.path() / "bridge.tokens.json"));
    ASSERT_EQ(file.at("devices").size(), 2u);
    EXPECT_EQ(file["devices"][0],
              (common::Json{{"token", token}, {"paired_at", *clock->unix_seconds()}, {"label", "Tablet de Ana"}}));
    EXPECT_TRUE(file["devices"][1].at("label").is_null());

    // Paired means connected: no "authed" follows, the next message is the relay's.
    ASSERT_TRUE(events->wait_count("bridge:plugin-connected", 1));
    ASSERT_TRUE(invoke("bridge_send", {{"msg", "state"}}).ok);
    EXPECT_EQ(tablet.read(), "state");
}

TEST_F(BridgeTest, APeerGuessingWithoutPauseCannotKeepTheOwnerFromPairing) {
    write_lan_mode(true);
    std::uint16_t port = start();
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // The guesser (127.0.0.2) tries again as soon as its lock-out is over.
        EXPECT_EQ(pair(port, R"({"event":"pair","pin":"999999"})"), refusal("wrong-pin"));
        EXPECT_EQ(pair(port, R"({"event":"pair","pin":"000042"})"), refusal("locked"));
        Client owner(port, "127.0.0.3");
        EXPECT_EQ(owner.read(), kNetworkPrompt);
        owner.send(R"({"event":"pair","pin":"000042","label":"Tablet de Ana"})");
        EXPECT_EQ(common::Json::parse(owner.read()).at("event"), "paired");
        clock->advance(5s);
    }
}

TEST_F(BridgeTest, ConnectionsWaitingToAuthenticateAreCapped) {
    write_lan_mode(true);
    BridgeOptions o = options();
    o.auth_timeout = 30s;  // the waiting connections stay until the test ends them
    state = start_bridge(events, o);
    commands = std::make_unique<Dispatcher>();
    register_bridge_commands(*commands, state);
    ASSERT_TRUE(events->wait_count("bridge:listener-changed", 1));
    const std::uint16_t port = current_port();

    // Closed before the WebSocket handshake.
    auto refused = [&](const char* source) {
        try {
            Client c(port, source);
            return false;
        } catch (const boost::system::system_error&) {
            return true;
        }
    };
    auto waiting = [&](const char* source, const std::string& prompt) {
        auto c = std::make_unique<Client>(port, source);
        EXPECT_EQ(c->read(), prompt);
        return c;
    };

    // Network peers: 4 from one address, 16 in all.
    std::vector<std::unique_ptr<Client>> lan;
    for (const char* source : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}) {
        SCOPED_TRACE(source);
        for (int i = 0; i < 4; ++i) lan.push_back(waiting(source, kNetworkPrompt));
        EXPECT_TRUE(refused(source));
    }
    EXPECT_TRUE(refused("127.0.0.6"));
    EXPECT_TRUE(log.lines.wait_for([](const std::vector<std::string>& all) {
        return std::any_of(all.begin(), all.end(), [](const std::string& l) {
            return l.rfind("[bridge] too many connections waiting to authenticate; closed 127.0.0.6:", 0) == 0;
        });
    }));

    // Loopback peers are counted apart: the key-pad plugin still gets in.
    auto local = companion(port);

    // A connection that has paired no longer waits: its place goes to the next one.
    auto connected_before = events->named("bridge:plugin-connected").size();
    lan.front()->send(R"({"event":"pair","pin":"000042"})");
    EXPECT_EQ(common::Json::parse(lan.front()->read()).at("event"), "paired");
    ASSERT_TRUE(events->wait_count("bridge:plugin-connected", connected_before + 1));
    auto sixth = waiting("127.0.0.6", kNetworkPrompt);
    EXPECT_TRUE(refused("127.0.0.7"));
    // So does one that went away.
    lan.back()->close();
    ASSERT_TRUE(eventually([&] { return state->unauthenticated_network.count() == 15; }));
    auto seventh = waiting("127.0.0.7", kNetworkPrompt);

}

// A local process cannot keep the key-pad plugin out by holding every waiting place: a new
// loopback connection takes the oldest waiter's place, and no waiter stays long.
TEST_F(BridgeTest, LoopbackWaitersMakeRoomForANewcomerAndEndAfterTheWait) {
    struct Case {
        std::string name;
        bool handshake;  // the waiters finish the WebSocket handshake (else: silent TCP)
    };
    const Case cases[] = {{"waiters with the prompt", true}, {"silent TCP peers", false}};
    BridgeOptions o = options();
    o.loopback_login_timeout = 30s;  // the waiters stay until pushed out
    state = start_bridge(events, o);
    commands = std::make_unique<Dispatcher>();
    register_bridge_commands(*commands, state);
    ASSERT_TRUE(events->wait_count("bridge:listener-changed", 1));
    const std::uint16_t port = current_port();
    asio::io_context io;

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<Client>> waiters;
        std::vector<tcp::socket> silent;
        for (std::size_t i = 0; i < kMaxUnauthenticatedLoopback; ++i) {
            if (c.handshake) {
                waiters.push_back(std::make_unique<Client>(port));
                EXPECT_EQ(waiters.back()->read(), kLoopbackPrompt);
            } else {
                silent.emplace_back(io).connect({asio::ip::make_address("127.0.0.1"), port});
            }
        }
        ASSERT_TRUE(eventually([&] { return state->unauthenticated_loopback.count() == kMaxUnauthenticatedLoopback; }));

        // Full: the newcomer logs in, and the oldest waiter has been closed for it.
        auto newcomer = companion(port);
        if (c.handshake) {
            EXPECT_TRUE(waiters.front()->closed_without_message());
            // The others still wait and may log in.
            waiters.back()->send(common::Json{{"token", loopback_token()}}.dump());
            EXPECT_EQ(waiters.back()->read(), kAuthed);
        } else {
            auto ec = wait_for_hang_up(silent.front());
            EXPECT_TRUE(ec == asio::error::eof || ec == asio::error::connection_reset) << ec.message();
        }
        EXPECT_TRUE(log.lines.wait_for([](const std::vector<std::string>& all) {
            return std::any_of(all.begin(), all.end(), [](const std::string& l) {
                return l.rfind("[bridge] too many connections waiting to authenticate; closed the oldest, 127.0.0.1:", 0) == 0;
            });
        }));
        ASSERT_TRUE(invoke("bridge_send", {{"msg", "hi"}}).ok);
        EXPECT_EQ(newcomer->read(), "hi");
        newcomer->close();
        if (c.handshake) waiters.back()->close();
        waiters.clear();
        silent.clear();
        ASSERT_TRUE(eventually([&] { return state->unauthenticated_loopback.count() == 0; }));
    }
}

TEST_F(BridgeTest, ALoopbackPeerThatNeverShakesHandsIsClosedAfterTheShortWait) {
    BridgeOptions o = options();
    o.handshake_timeout = 60s;  // a network device's wait; the loopback one is shorter
    o.loopback_login_timeout = 300ms;
    state = start_bridge(events, o);
    ASSERT_TRUE(events->wait_count("bridge:listener-changed", 1));
    asio::io_context io;
    tcp::socket raw(io);
    raw.connect({asio::ip::make_address("127.0.0.1"), current_port()});
    // Bounded so a bridge that waits the long time fails here instead of passing late.
    auto ec = wait_for_hang_up(raw, 10s);
    EXPECT_TRUE(ec == asio::error::eof || ec == asio::error::connection_reset) << ec.message();
    EXPECT_TRUE(eventually([&] { return state->unauthenticated_loopback.count() == 0; }));
}

TEST_F(BridgeTest, ExpiredPinRefusesPairing) {
    write_lan_mode(true);
    std::uint16_t port = start();
    clock->advance(61s);
    EXPECT_EQ(pair(port, R"({"event":"pair","pin":"000042"})"), refusal("lan-disabled"));
    auto info = invoke("bridge_get_pairing_info").value;
    EXPECT_TRUE(info.at("pin").is_null());
    EXPECT_TRUE(info.at("pin_remaining_secs").is_null());
}

TEST_F(BridgeTest, NetworkRefusalsAndTheirLogLines) {
    write_lan_mode(true);
    std::uint16_t port = start();
    struct Case {
        std::string name, message, reply, log_suffix;
    };
    const Case cases[] = {
        {"pin as a number", R"({"event":"pair","pin":42})", refusal("bad-format"),
         ": invalid type: integer, expected a string"},
        {"unknown event", R"({"event":"hello"})", refusal("bad-format"),
         R"(: unknown variant "hello", expected `auth` or `pair`)"},
        {"not json", "{", refusal("bad-format"), ": invalid JSON at byte 2"},
        {"unknown token", R"({"event":"auth","token":"00000000000000000000000000000000"})", refusal("bad-token"),
         " token rechazado"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Client client(port, "127.0.0.2");
        EXPECT_EQ(client.read(), kNetworkPrompt);
        client.send(c.message);
        EXPECT_EQ(client.read(), c.reply);
        EXPECT_TRUE(client.closed_without_message());
        auto peer = peer_text(client, "127.0.0.2");
        std::string line = c.reply == refusal("bad-format") ? "[bridge] auth parse error desde " + peer + c.log_suffix
                                                            : "[bridge] " + peer + c.log_suffix;
        EXPECT_TRUE(log.wait_line(line)) << line;
    }
    {
        Client silent(port, "127.0.0.2");
        EXPECT_EQ(silent.read(), kNetworkPrompt);
        EXPECT_EQ(silent.read(), refusal("timeout"));
        EXPECT_TRUE(log.wait_line("[bridge] auth timeout desde " + peer_text(silent, "127.0.0.2")));
    }
    {
        Client binary(port, "127.0.0.2");
        EXPECT_EQ(binary.read(), kNetworkPrompt);
        binary.send_binary("\x01\x02");
        EXPECT_TRUE(binary.closed_without_message());
        EXPECT_TRUE(log.wait_line("[bridge] auth: tipo de mensaje inesperado desde " + peer_text(binary, "127.0.0.2")));
    }
    {
        Client leaving(port, "127.0.0.2");
        EXPECT_EQ(leaving.read(), kNetworkPrompt);
        auto peer = peer_text(leaving, "127.0.0.2");
        leaving.close();
        EXPECT_TRUE(log.wait_line("[bridge] auth: peer " + peer + " cerró antes de autenticar"));
    }
    // No PIN or token ever reaches the log.
    for (const auto& line : log.lines.snapshot()) EXPECT_EQ(line.find("000042"), std::string::npos) << line;
}

TEST_F(BridgeTest, LanPeerWhileLanModeIsOffUsesTheLoopbackLogin) {
    std::uint16_t port = start();
    Client c(port, "127.0.0.2");
    EXPECT_EQ(c.read(), kLoopbackPrompt);
}

TEST_F(BridgeTest, DeviceTokenSurvivesRestartUntilRevoked) {
    write_lan_mode(true);
    std::uint16_t port = start();
    auto token = common::Json::parse(pair(port, R"({"event":"pair","pin":"000042"})")).at("token").get<std::string>();

    stop_bridge(state);
    port = start();  // a new process would load the same folder
    auto connected_before = events->named("bridge:plugin-connected").size();
    const std::string login = common::Json{{"event", "auth"}, {"token", token}}.dump();
    Client tablet(port, "127.0.0.2");
    EXPECT_EQ(tablet.read(), kNetworkPrompt);
    tablet.send(login);
    EXPECT_EQ(tablet.read(), kAuthed);
    EXPECT_TRUE(log.wait_line("[bridge] " + peer_text(tablet, "127.0.0.2") + " autenticado por token"));
    ASSERT_TRUE(events->wait_count("bridge:plugin-connected", connected_before + 1));

    // Another device and a loopback companion, which the revocation must leave alone.
    clock->advance(61s);  // the first PIN has run out; the user makes a new one
    auto rotate_intent = invoke("bridge_request_lan_toggle_intent").value.get<std::string>();
    const std::string pin = invoke("bridge_rotate_pin", {{"intentToken", rotate_intent}}).value;
    Client phone(port, "127.0.0.3");
    EXPECT_EQ(phone.read(), kNetworkPrompt);
    phone.send(common::Json{{"event", "pair"}, {"pin", pin}}.dump());
    EXPECT_EQ(common::Json::parse(phone.read()).at("event"), "paired");
    auto local = companion(port);
    ASSERT_TRUE(eventually([&] { return invoke("bridge_connected_count").value == 3; }));

    // Revoked: its open connection is told why and ends; the next login is refused.
    EXPECT_EQ(invoke("bridge_revoke_token", {{"token", token}}).value, true);
    EXPECT_EQ(close_text(tablet.closed_with()), kClosedRevoked);
    EXPECT_TRUE(log.wait_line("[bridge] conexión " + peer_text(tablet, "127.0.0.2") + " cerrada por el bridge: device-revoked"));
    EXPECT_TRUE(log.wait_line("[bridge] cliente desconectado de " + peer_text(tablet, "127.0.0.2")));
    EXPECT_EQ(pair(port, login), refusal("bad-token"));
    ASSERT_TRUE(eventually([&] { return invoke("bridge_connected_count").value == 2; }));
    ASSERT_TRUE(invoke("bridge_send", {{"msg", "still here"}}).ok);
    EXPECT_EQ(phone.read(), "still here");
    EXPECT_EQ(local->read(), "still here");
    // Revoking it again, or an unknown token, closes nothing.
    EXPECT_EQ(invoke("bridge_revoke_token", {{"token", token}}).value, false);
    ASSERT_TRUE(invoke("bridge_send", {{"msg", "after"}}).ok);
    EXPECT_EQ(phone.read(), "after");
}

// --- relay -------------------------------------------------------------------------------

TEST_F(BridgeTest, TwoCompanionsReceiveOneSendAndTheirTextsReachTheInterface) {
    std::uint16_t port = start();
    auto a = companion(port);
    auto b = companion(port);
    EXPECT_EQ(invoke("bridge_connected_count").value, 2);
    EXPECT_TRUE(log.has("[bridge] cliente conectado desde " + peer_text(*a)));

    const std::string msg = R"({"v":1,"t":"state.patch","d":{"voice":{"isMuted":true}}})";
    ASSERT_TRUE(invoke("bridge_send", {{"msg", msg}}).ok);
    EXPECT_EQ(a->read(), msg);
    EXPECT_EQ(b->read(), msg);

    const std::string request = R"({"v":1,"t":"mute.toggle","d":{}, "id": 7})";
    a->send(request);
    ASSERT_TRUE(events->wait_count("bridge:incoming", 1));
    EXPECT_EQ(events->named("bridge:incoming")[0].payload, request);  // unchanged text

    auto a_peer = peer_text(*a);
    a->close();
    ASSERT_TRUE(events->wait_count("bridge:plugin-disconnected", 1));
    EXPECT_TRUE(log.wait_line("[bridge] cliente desconectado de " + a_peer));
    EXPECT_EQ(invoke("bridge_connected_count").value, 1);
    ASSERT_TRUE(invoke("bridge_send", {{"msg", "only b"}}).ok);
    EXPECT_EQ(b->read(), "only b");
}

TEST_F(BridgeTest, SlowReaderLosesTheOldestMessagesAndStaysConnected) {
    std::uint16_t port = start();
    auto fast = companion(port);
    auto before = events->named("bridge:plugin-connected").size();
    Client slow(port, "127.0.0.1", /*receive_buffer=*/4096);
    EXPECT_EQ(slow.read(), kLoopbackPrompt);
    slow.send(common::Json{{"token", loopback_token()}}.dump());
    EXPECT_EQ(slow.read(), kAuthed);
    ASSERT_TRUE(events->wait_count("bridge:plugin-connected", before + 1));

    // The fast companion confirms each message before the next is sent, so only the slow one
    // (which reads nothing for now) falls behind.
    constexpr int kTotal = 1000;
    const std::string padding(std::size_t{32} * 1024, 'x');
    for (int i = 0; i < kTotal; ++i) {
        std::string msg = std::to_string(i) + ":" + padding;
        ASSERT_TRUE(invoke("bridge_send", {{"msg", msg}}).ok);
        ASSERT_EQ(fast->read(), msg);
    }

    std::vector<int> got;
    slow.set_receive_timeout(10s);
    while (got.empty() || got.back() != kTotal - 1) {
        auto msg = slow.read();
        got.push_back(std::stoi(msg.substr(0, msg.find(':'))));
    }
    // Usually one gap; a socket that drains a little while the sends go on (Wine's does) makes more.
    std::vector<int> skipped;
    for (std::size_t i = 1; i < got.size(); ++i) {
        ASSERT_GT(got[i], got[i - 1]);
        if (got[i] != got[i - 1] + 1) skipped.push_back(got[i] - got[i - 1] - 1);
    }
    ASSERT_FALSE(skipped.empty());
    std::size_t lost = 0;
    for (int n : skipped) {
        lost += static_cast<std::size_t>(n);
        EXPECT_TRUE(log.has("[bridge] cliente " + peer_text(slow) + " lagged, dropped " + std::to_string(n) +
                            " messages"));
    }
    EXPECT_EQ(got.size() + lost, static_cast<std::size_t>(kTotal));
    // Only the oldest are dropped: the newest 256 all arrive.
    EXPECT_EQ(std::count_if(got.begin(), got.end(), [](int n) { return n >= kTotal - 256; }), 256);

    ASSERT_TRUE(invoke("bridge_send", {{"msg", "after"}}).ok);
    EXPECT_EQ(slow.read(), "after");
    EXPECT_EQ(fast->read(), "after");
    EXPECT_EQ(invoke("bridge_connected_count").value, 2);
}

TEST_F(BridgeTest, HugeBinaryAndGarbageInputNeverHurtOtherCompanions) {
    std::uint16_t port = start();
    auto steady = companion(port);

    // Pings are answered with the same data.
    std::string pong;
    steady->ws().control_callback([&](websocket::frame_type kind, beast::string_view data) {
        if (kind == websocket::frame_type::pong) pong = std::string(data);
    });
    steady->ws().ping("are-you-there");

    {
        auto big = companion(port);
        auto peer = peer_text(*big);
        boost::system::error_code ec;  // the bridge may hang up before the whole message is out
        big->ws().text(true);
        big->ws().write(asio::buffer(std::string(1 << 20, 'a')), ec);  // over the 64 KiB limit: this connection ends
        EXPECT_TRUE(log.wait_line("[bridge] cliente desconectado de " + peer));
        EXPECT_TRUE(log.has("[bridge] ws error from " + peer + ": " +
                            websocket::make_error_code(websocket::error::message_too_big).message()));
    }
    {
        // Not WebSocket at all.
        asio::io_context io;
        tcp::socket raw(io);
        raw.connect({asio::ip::make_address("127.0.0.1"), port});
        std::string junk(100000, '\0');
        for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>(i * 7919 % 251);
        boost::system::error_code ec;
        asio::write(raw, asio::buffer(junk), ec);
        auto peer = "127.0.0.1:" + std::to_string(raw.local_endpoint().port());
        EXPECT_TRUE(log.lines.wait_for([&](const std::vector<std::string>& all) {
            for (auto& l : all)
                if (l.rfind("[bridge] connection " + peer + " ended with error: ", 0) == 0) return true;
            return false;
        }));
    }

    steady->send_binary(std::string("\xff\x00\x01", 3));
    steady->send("after-binary");
    ASSERT_TRUE(events->wait_count("bridge:incoming", 1));
    auto incoming = events->named("bridge:incoming");
    ASSERT_EQ(incoming.size(), 1u);  // the binary message produced no event
    EXPECT_EQ(incoming[0].payload, "after-binary");

    ASSERT_TRUE(invoke("bridge_send", {{"msg", "still fine"}}).ok);
    EXPECT_EQ(steady->read(), "still fine");  // the pong was read on the way
    EXPECT_EQ(pong, "are-you-there");
    EXPECT_EQ(invoke("bridge_connected_count").value, 1);
}

TEST_F(BridgeTest, HandshakeThatNeverCompletesIsDropped) {
    BridgeOptions o = options();
    state = start_bridge(events, [&] {
        o.handshake_timeout = 200ms;
        return o;
    }());
    ASSERT_TRUE(events->wait_count("bridge:listener-changed", 1));
    asio::io_context io;
    tcp::socket raw(io);
    raw.connect({asio::ip::make_address("127.0.0.1"), current_port()});
    auto peer = "127.0.0.1:" + std::to_string(raw.local_endpoint().port());
    EXPECT_TRUE(log.lines.wait_for([&](const std::vector<std::string>& all) {
        for (auto& l : all)
            if (l.rfind("[bridge] connection " + peer + " ended with error: ", 0) == 0) return true;
        return false;
    }));
    char byte;
    boost::system::error_code ec;
    raw.read_some(asio::buffer(&byte, 1), ec);
    EXPECT_TRUE(ec == asio::error::eof || ec == asio::error::connection_reset) << ec.message();
}

}  // namespace
}  // namespace zefra::bridge::testing
