// The command line's connection: its time limits, how the bridge's close reaches it, and the
// close frame it sends when interrupted.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <thread>

#include "cli.h"
#include "commands.h"
#include "connection.h"
#include "test_support.h"

namespace zefra::companion {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;
using namespace bridge::testing;

constexpr Connection::Limits kShortLimits{2s, 2s, 300ms};

// The message of the Exit that `open` throws; empty when it does not throw.
std::string open_failure(Connection& conn, const std::string& host, std::uint16_t port, int* code = nullptr) {
    try {
        conn.open(host, port);
    } catch (const Exit& e) {
        if (code) *code = e.code;
        return e.message;
    }
    return {};
}

TEST(CompanionConnection, AServerThatAcceptsButNeverAnswersTimesOutTheHandshake) {
    // Accepted by the kernel's backlog; nothing ever reads or writes.
    asio::io_context io;
    tcp::acceptor silent(io, {asio::ip::make_address("127.0.0.1"), 0});
    const auto port = silent.local_endpoint().port();
    for (const std::string host : {"127.0.0.1", "localhost"}) {  // an address, and a name to resolve
        SCOPED_TRACE(host);
        Connection conn(kShortLimits);
        int code = 0;
        EXPECT_EQ(open_failure(conn, host, port, &code),
                  "WebSocket handshake with " + host + ":" + std::to_string(port) + " timed out");
        EXPECT_EQ(code, kExitFailure);
    }
}

TEST(CompanionConnection, NothingListeningIsACleanFailure) {
    std::uint16_t port;
    {
        asio::io_context io;
        tcp::acceptor closed(io, {asio::ip::make_address("127.0.0.1"), 0});
        port = closed.local_endpoint().port();
    }
    Connection conn(kShortLimits);
    EXPECT_EQ(open_failure(conn, "127.0.0.1", port).rfind("cannot connect to 127.0.0.1:" + std::to_string(port) + ": ", 0), 0U);
}

// Against the real bridge in LAN mode: a network device pairs, then is revoked while open.
class CompanionAgainstBridge : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(folder.path() / "bridge.json") << R"({"lan_mode": true})";
        bridge::BridgeOptions o;
        o.folder = folder.path();
        o.first_port = first;
        o.last_port = static_cast<std::uint16_t>(first + 10);
        o.is_loopback_peer = [](const asio::ip::address&) { return false; };  // every peer plays a LAN device
        o.worker_threads = 2;
        o.log = log.sink();
        o.pins = [] { return 123456U; };
        state = bridge::start_bridge(events, o);
        bridge::register_bridge_commands(commands, state);
        ASSERT_TRUE(events->wait_count("bridge:listener-changed", 1));
        port = events->named("bridge:listener-changed").back().payload.at("port").get<std::uint16_t>();
    }
    void TearDown() override { bridge::stop_bridge(state); }

    ScratchFolder folder;
    LogLines log;
    std::shared_ptr<EventLog> events = std::make_shared<EventLog>();
    std::uint16_t first = find_free_ports(11);
    std::shared_ptr<bridge::BridgeState> state;
    Dispatcher commands;
    std::uint16_t port = 0;
};

TEST_F(CompanionAgainstBridge, ARevokedDeviceSeesTheReasonAsItsConnectionEnds) {
    Connection conn(kShortLimits);
    conn.open("127.0.0.1", port);
    ASSERT_TRUE(std::holds_alternative<AuthRequired>(classify(*conn.read(std::nullopt))));
    conn.send(pair_message("123456", std::string("Tablet")));
    auto paired = classify(*conn.read(std::nullopt));
    ASSERT_TRUE(std::holds_alternative<Paired>(paired));
    ASSERT_TRUE(events->wait_count("bridge:plugin-connected", 1));

    const std::string token = std::get<Paired>(paired).token;

    // Later, the same device logs in with its token and watches.
    Connection later(kShortLimits);
    later.open("127.0.0.1", port);
    ASSERT_TRUE(std::holds_alternative<AuthRequired>(classify(*later.read(std::nullopt))));
    later.send(device_auth_message(token));
    ASSERT_TRUE(std::holds_alternative<Authed>(classify(*later.read(std::nullopt))));
    ASSERT_TRUE(events->wait_count("bridge:plugin-connected", 2));
    ASSERT_TRUE(commands.invoke("bridge_send", {{"msg", "state"}}).ok);
    EXPECT_EQ(conn.read(std::chrono::steady_clock::now() + 5s), "state");
    EXPECT_EQ(later.read(std::chrono::steady_clock::now() + 5s), "state");

    ASSERT_EQ(commands.invoke("bridge_revoke_token", {{"token", token}}).value, true);
    for (auto* c : {&conn, &later}) {
        EXPECT_FALSE(c->read(std::chrono::steady_clock::now() + 5s));
        EXPECT_TRUE(c->closed());
        EXPECT_EQ(c->close_reason(), "device-revoked");
    }
}

// A WebSocket server on a thread of its own that records how its one client left.
struct OneClientServer {
    OneClientServer() : acceptor(io, {asio::ip::make_address("127.0.0.1"), 0}) {
        thread = std::thread([this] {
            websocket::stream<tcp::socket> ws(acceptor.accept());
            ws.accept();
            ws.text(true);
            ws.write(asio::buffer(std::string("hello")));
            beast::flat_buffer buffer;
            boost::system::error_code ec;
            ws.read(buffer, ec);
            ended = ec;
            reason = ws.reason();
        });
    }
    ~OneClientServer() {
        if (thread.joinable()) thread.join();
    }
    asio::io_context io;
    tcp::acceptor acceptor;
    std::thread thread;
    boost::system::error_code ended;
    websocket::close_reason reason;
};

TEST(CompanionConnection, ASignalDuringAWatchEndsItWithACloseFrame) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        OneClientServer server;
        Connection conn(kShortLimits);
        conn.open("127.0.0.1", server.acceptor.local_endpoint().port());
        conn.close_on_signals();
        EXPECT_EQ(conn.read(std::nullopt), "hello");
        ASSERT_EQ(std::raise(signal), 0);  // caught: the process goes on
        EXPECT_FALSE(conn.read(std::nullopt));
        conn.finish_close();
        EXPECT_EQ(conn.signal(), signal);
        EXPECT_TRUE(conn.closed());
        server.thread.join();
        EXPECT_EQ(server.ended, websocket::error::closed) << server.ended.message();
        EXPECT_EQ(server.reason.code, websocket::close_code::normal);
    }
}

}  // namespace
}  // namespace zefra::companion
