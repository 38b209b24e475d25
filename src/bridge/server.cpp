#include "server.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>
#include <variant>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "state.h"
#include "common/asio_compat.h"
#include "common/secret.h"
#include "messages.h"

namespace zefra::bridge {
namespace {

using namespace common::asio_compat;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

// How long a refused peer gets to answer our close frame before the socket is dropped.
constexpr std::chrono::seconds kCloseGrace{2};

constexpr const char* kLoopbackAuthRequired = R"({"event":"loopback-auth-required","version":1})";
constexpr const char* kAuthRequired = R"({"event":"auth-required","version":1})";
constexpr const char* kAuthed = R"({"event":"authed"})";

std::string refusal(std::string_view reason) {
    return std::string(R"({"event":"auth-failed","reason":")") + std::string(reason) + "\"}";
}

std::string paired(const std::string& token) { return R"({"event":"paired","token":")" + token + "\"}"; }

struct Conn {
    Conn(tcp::socket socket, const tcp::endpoint& p) : ws(std::move(socket)), peer(p), wake(ws.get_executor()) {}

    websocket::stream<tcp::socket> ws;
    const tcp::endpoint peer;
    beast::flat_buffer buffer;
    asio::steady_timer wake;  // relay: wakes the outbound writer
    bool ending = false;      // set by whichever ends it first: a relay half or the bridge
    bool authed = false;      // past login: the bridge ends it with a close frame, not a drop
};

void drop(Conn& c) {
    error_code ignored;
    c.ws.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
    c.ws.next_layer().close(ignored);
}

// A peer that closes, with or without a close frame, is not an error worth a log line.
bool is_peer_close(const error_code& ec) {
    return ec == websocket::error::closed || ec == asio::error::eof;
}

// --- waiting with a deadline -------------------------------------------------------------
// The runtime's Asio has no awaitable operators, so "whichever comes first" is a side task that
// cancels a timer the caller waits on. Both run on the connection's strand.

struct Gate {
    explicit Gate(const asio::any_io_executor& ex) : timer(ex) {}
    asio::steady_timer timer;
    bool done = false;
};

asio::awaitable<void> run_and_open(std::shared_ptr<Gate> gate, asio::awaitable<void> op) {
    co_await std::move(op);
    gate->done = true;
    gate->timer.cancel();
}

// True when `op` finished within `limit`; false when it is still running.
asio::awaitable<bool> finish_within(asio::awaitable<void> op, std::chrono::steady_clock::duration limit) {
    auto ex = co_await asio::this_coro::executor;
    auto gate = std::make_shared<Gate>(ex);
    gate->timer.expires_after(limit);
    asio::co_spawn(ex, run_and_open(gate, std::move(op)), asio::detached);
    error_code ec;
    co_await gate->timer.async_wait(as_value(ec));
    co_return gate->done;
}

struct Incoming {
    enum class Kind { text, binary, closed, failed, timed_out };
    Kind kind = Kind::timed_out;
    std::string text;
    error_code error;
};

asio::awaitable<void> read_into(std::shared_ptr<Conn> c, std::shared_ptr<Incoming> out) {
    error_code ec;
    co_await c->ws.async_read(c->buffer, as_value(ec));
    if (!ec) {
        out->kind = c->ws.got_text() ? Incoming::Kind::text : Incoming::Kind::binary;
        out->text = beast::buffers_to_string(c->buffer.data());
    } else {
        out->kind = is_peer_close(ec) ? Incoming::Kind::closed : Incoming::Kind::failed;
        out->error = ec;
    }
    c->buffer.consume(c->buffer.size());
}

// On time-out the read is still pending: the caller may still write, then must drop.
asio::awaitable<Incoming> first_message(std::shared_ptr<Conn> c, std::chrono::milliseconds limit) {
    auto result = std::make_shared<Incoming>();
    if (!co_await finish_within(read_into(c, result), limit)) co_return Incoming{};
    co_return *result;
}

asio::awaitable<bool> send_text(std::shared_ptr<Conn> c, std::string text) {
    c->ws.text(true);
    error_code ec;
    co_await c->ws.async_write(asio::buffer(text), as_value(ec));
    co_return !ec;
}

asio::awaitable<void> send_close(std::shared_ptr<Conn> c) {
    error_code ec;
    co_await c->ws.async_close(websocket::close_code::normal, as_value(ec));
}

// Ends a refused connection: a close handshake when the stream is still sound and idle,
// otherwise (peer gone, stream failed, read pending after a time-out) just the socket.
asio::awaitable<void> finish(std::shared_ptr<Conn> c, Incoming::Kind last) {
    if (last == Incoming::Kind::text || last == Incoming::Kind::binary) co_await finish_within(send_close(c), kCloseGrace);
    drop(*c);
}

// --- authentication ----------------------------------------------------------------------

struct AuthOutcome {
    bool authed = false;
    error_code error;    // the connection failed before a first message could be asked for
    std::string device;  // network login: the device token it logged in or paired with
};

// Tells the settings screen at once. The token stays out of the event, which reaches every window.
void announce_paired(const BridgeState& st, const std::string& token) {
    for (const auto& d : st.pairing.devices()) {
        if (d.token != token) continue;
        st.emit("bridge:paired", common::Json{{"label", d.label ? common::Json(*d.label) : common::Json(nullptr)},
                                              {"paired_at", d.paired_at}});
        return;
    }
}

asio::awaitable<AuthOutcome> loopback_auth(std::shared_ptr<BridgeState> st, std::shared_ptr<Conn> c,
                                           std::chrono::milliseconds limit) {
    const Log& log = st->options.log;
    if (!co_await send_text(c, kLoopbackAuthRequired)) {
        drop(*c);
        co_return AuthOutcome{false, asio::error::broken_pipe, {}};
    }
    Incoming in = co_await first_message(c, limit);
    if (in.kind != Incoming::Kind::text) {
        log(format_line("[bridge] loopback-auth: peer {} cerró/timeout", c->peer));
        co_await finish(c, in.kind);
        co_return AuthOutcome{};
    }
    auto parsed = parse_loopback_auth(in.text);
    if (std::holds_alternative<ParseError>(parsed)) {
        co_await send_text(c, refusal("bad-format"));
        co_await finish(c, in.kind);
        co_return AuthOutcome{};
    }
    auto expected = read_loopback_token(st->options.folder);
    if (!expected) {
        log("[bridge] loopback-auth: no hay token persistido");
        co_await finish(c, in.kind);
        co_return AuthOutcome{};
    }
    if (!common::constant_time_equal(std::get<LoopbackAuth>(parsed).token, *expected)) {
        co_await send_text(c, refusal("bad-token"));
        co_await finish(c, in.kind);
        co_return AuthOutcome{};
    }
    if (!co_await send_text(c, kAuthed)) {
        drop(*c);
        co_return AuthOutcome{};
    }
    co_return AuthOutcome{true, {}, {}};
}

asio::awaitable<AuthOutcome> network_auth(std::shared_ptr<BridgeState> st, std::shared_ptr<Conn> c) {
    const Log& log = st->options.log;
    if (!co_await send_text(c, kAuthRequired)) {
        drop(*c);
        co_return AuthOutcome{false, asio::error::broken_pipe, {}};
    }
    Incoming in = co_await first_message(c, st->options.auth_timeout);
    switch (in.kind) {
    case Incoming::Kind::timed_out:
        log(format_line("[bridge] auth timeout desde {}", c->peer));
        co_await send_text(c, refusal("timeout"));
        drop(*c);
        co_return AuthOutcome{};
    case Incoming::Kind::closed:
        log(format_line("[bridge] auth: peer {} cerró antes de autenticar", c->peer));
        drop(*c);
        co_return AuthOutcome{};
    case Incoming::Kind::failed:
        log(format_line("[bridge] auth ws error desde {}: {}", c->peer, in.error.message()));
        drop(*c);
        co_return AuthOutcome{};
    case Incoming::Kind::binary:
        log(format_line("[bridge] auth: tipo de mensaje inesperado desde {}", c->peer));
        co_await finish(c, in.kind);
        co_return AuthOutcome{};
    case Incoming::Kind::text: break;
    }

    auto parsed = parse_auth_message(in.text);
    if (auto* err = std::get_if<ParseError>(&parsed)) {
        log(format_line("[bridge] auth parse error desde {}: {}", c->peer, err->message));
        co_await send_text(c, refusal("bad-format"));
        co_await finish(c, in.kind);
        co_return AuthOutcome{};
    }
    auto& message = std::get<AuthMessage>(parsed);

    if (auto* login = std::get_if<AuthByToken>(&message)) {
        if (st->pairing.is_paired_token(login->token)) {
            bool sent = co_await send_text(c, kAuthed);
            log(format_line("[bridge] {} autenticado por token", c->peer));
            if (!sent) drop(*c);
            co_return AuthOutcome{sent, {}, std::move(login->token)};
        }
        co_await send_text(c, refusal("bad-token"));
        log(format_line("[bridge] {} token rechazado", c->peer));
        co_await finish(c, in.kind);
        co_return AuthOutcome{};
    }

    auto& pair = std::get<PairRequest>(message);
    auto result = st->pairing.pair_device(c->peer.address().to_string(), pair.pin, std::move(pair.label));
    if (auto* token = std::get_if<std::string>(&result)) {
        bool sent = co_await send_text(c, paired(*token));
        log(format_line("[bridge] {} pareado con éxito", c->peer));
        announce_paired(*st, *token);
        if (!sent) drop(*c);
        co_return AuthOutcome{sent, {}, std::move(*token)};
    }
    const char* reason = reason_text(std::get<PairRefusal>(result));
    co_await send_text(c, refusal(reason));
    log(format_line("[bridge] {} pair fallido: {}", c->peer, reason));
    co_await finish(c, in.kind);
    co_return AuthOutcome{};
}

// --- ended by the bridge ----------------------------------------------------------------

asio::awaitable<void> send_close_reason(std::shared_ptr<Conn> c, websocket::close_reason why) {
    error_code ec;
    co_await c->ws.async_close(why, as_value(ec));
}

// A logged-in connection gets a close frame naming the reason (a pending relay read then ends
// with the peer's answer); one still logging in is dropped, as its login could not go on anyway.
asio::awaitable<void> end_connection(std::shared_ptr<Conn> c, std::string reason, Log log) {
    if (c->ending) co_return;
    c->ending = true;
    c->wake.cancel();
    log(format_line("[bridge] conexión {} cerrada por el bridge: {}", c->peer, reason));
    if (!c->authed) {
        drop(*c);
        co_return;
    }
    websocket::close_reason why(websocket::close_code::policy_error, reason);
    if (!co_await finish_within(send_close_reason(c, why), kCloseGrace)) drop(*c);
}

// Schedules end_connection on the connection's strand; callable from any thread.
LiveConnections::Closer closer_for(const std::shared_ptr<Conn>& conn, Log log) {
    auto ex = conn->ws.get_executor();
    std::weak_ptr<Conn> weak = conn;
    return [ex, weak, log = std::move(log)](std::string_view reason) {
        asio::post(ex, [ex, weak, log, reason = std::string(reason)] {
            if (auto c = weak.lock()) asio::co_spawn(ex, end_connection(c, reason, log), asio::detached);
        });
    };
}

// --- relay -------------------------------------------------------------------------------

asio::awaitable<void> write_outbound(std::shared_ptr<BridgeState> st, std::shared_ptr<Conn> c,
                                     std::unique_ptr<Broadcast::Receiver> rx) {
    while (!c->ending) {
        auto item = rx->try_recv();
        if (std::holds_alternative<Broadcast::Empty>(item)) {
            rx->rearm();
            item = rx->try_recv();
            if (std::holds_alternative<Broadcast::Empty>(item)) {
                c->wake.expires_at(asio::steady_timer::time_point::max());
                error_code ec;
                co_await c->wake.async_wait(as_value(ec));
                continue;
            }
        }
        if (auto* lag = std::get_if<Broadcast::Lagged>(&item)) {
            st->options.log(format_line("[bridge] cliente {} lagged, dropped {} messages", c->peer, lag->dropped));
            continue;
        }
        Broadcast::Message message = std::get<Broadcast::Message>(item);
        c->ws.text(true);
        error_code ec;
        co_await c->ws.async_write(asio::buffer(*message), as_value(ec));
        if (ec) {
            // A failed send ends this companion; the reader then stops without a log line.
            if (!c->ending) {
                c->ending = true;
                drop(*c);
            }
            co_return;
        }
    }
}

// A companion counted and announced to the interface for as long as this object lives. Its
// destructor is the one end-of-connection step, whichever way the connection ends: the peer
// leaves, a send fails, or the runtime stops (the listener ended for good, or stop_bridge) and
// destroys the suspended task.
class AnnouncedCompanion {
public:
    AnnouncedCompanion(std::shared_ptr<BridgeState> st, const tcp::endpoint& peer) : st_(std::move(st)), peer_(peer) {
        st_->connected.fetch_add(1);
        st_->options.log(format_line("[bridge] cliente conectado desde {}", peer_));
        st_->emit("bridge:plugin-connected", nullptr);
    }
    AnnouncedCompanion(const AnnouncedCompanion&) = delete;
    AnnouncedCompanion& operator=(const AnnouncedCompanion&) = delete;
    ~AnnouncedCompanion() {
        st_->connected.fetch_sub(1);
        try {
            st_->options.log(format_line("[bridge] cliente desconectado de {}", peer_));
            st_->emit("bridge:plugin-disconnected", nullptr);
        } catch (...) {
            // A destructor must not throw; the count is already right.
        }
    }

private:
    const std::shared_ptr<BridgeState> st_;
    const tcp::endpoint peer_;
};

asio::awaitable<void> relay(std::shared_ptr<BridgeState> st, std::shared_ptr<Conn> c) {
    const Log& log = st->options.log;
    auto ex = c->ws.get_executor();
    std::weak_ptr<Conn> weak = c;
    // Subscribed before the companion is announced, so the interface's answer to the event
    // (the full state) reaches it.
    auto rx = st->outbound->subscribe([ex, weak] {
        asio::post(ex, [weak] {
            if (auto conn = weak.lock()) conn->wake.cancel();
        });
    });
    const AnnouncedCompanion announced(st, c->peer);
    asio::co_spawn(ex, write_outbound(st, c, std::move(rx)), asio::detached);

    // Pings are answered by the WebSocket layer with a pong carrying the same data; binary
    // messages and pongs are read and ignored.
    for (;;) {
        error_code ec;
        co_await c->ws.async_read(c->buffer, as_value(ec));
        if (ec) {
            if (!c->ending && !is_peer_close(ec)) log(format_line("[bridge] ws error from {}: {}", c->peer, ec.message()));
            break;
        }
        if (c->ws.got_text()) st->emit("bridge:incoming", beast::buffers_to_string(c->buffer.data()));
        c->buffer.consume(c->buffer.size());
    }

    c->ending = true;
    c->wake.cancel();
    drop(*c);
}  // `announced` ends here: uncounted, logged and announced gone

// --- one connection ----------------------------------------------------------------------

asio::awaitable<void> accept_handshake(std::shared_ptr<Conn> c, std::shared_ptr<error_code> result) {
    error_code ec;
    co_await c->ws.async_accept(as_value(ec));
    *result = ec;
}

asio::awaitable<error_code> run_connection(std::shared_ptr<BridgeState> st, tcp::socket socket, tcp::endpoint peer,
                                           bool lan_mode, std::uint64_t lan_period) {
    const Log& log = st->options.log;
    const auto accepted = std::chrono::steady_clock::now();
    const bool network = !st->options.is_loopback_peer(peer.address()) && lan_mode;
    auto c = std::make_shared<Conn>(std::move(socket), peer);

    auto live = st->live.add(network, lan_period, closer_for(c, log));
    if (!live) {
        log(format_line("[bridge] conexión {} cerrada por el bridge: {}", peer, kLanDisabled));
        drop(*c);
        co_return error_code{};
    }

    // Held until authentication has ended, whichever way. A loopback connection that finds every
    // place taken gets the oldest one's, whose connection is dropped.
    auto& waiting = network ? st->unauthenticated_network : st->unauthenticated_loopback;
    std::weak_ptr<Conn> weak = c;
    auto place = waiting.try_take(peer.address().to_string(), [ex = c->ws.get_executor(), weak, log] {
        asio::post(ex, [weak, log] {
            auto oldest = weak.lock();
            if (!oldest || oldest->ending) return;
            log(format_line("[bridge] too many connections waiting to authenticate; closed the oldest, {}", oldest->peer));
            oldest->ending = true;
            drop(*oldest);
        });
    });
    if (!place) {
        log(format_line("[bridge] too many connections waiting to authenticate; closed {}", peer));
        drop(*c);
        co_return error_code{};
    }

    c->ws.read_message_max(st->options.max_message_bytes);
    const auto& opts = st->options;
    // Network devices get a wait for each step; loopback companions one short wait for both.
    const auto handshake_limit = network ? opts.handshake_timeout : std::min(opts.handshake_timeout, opts.loopback_login_timeout);
    auto handshake = std::make_shared<error_code>();
    if (!co_await finish_within(accept_handshake(c, handshake), handshake_limit)) {
        drop(*c);
        co_return make_error_code(asio::error::timed_out);
    }
    if (*handshake) {
        drop(*c);
        co_return c->ending ? error_code{} : *handshake;  // closed by the bridge: already logged
    }

    AuthOutcome outcome;
    if (network) {
        outcome = co_await network_auth(st, c);
    } else {
        auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - accepted);
        outcome = co_await loopback_auth(st, c, std::max(opts.loopback_login_timeout - spent, std::chrono::milliseconds(0)));
    }
    place.reset();
    if (outcome.error) co_return outcome.error;
    if (!outcome.authed || c->ending) co_return error_code{};
    c->authed = true;

    if (network) {
        live->set_device(outcome.device);
        // Revoked while this login was under way: the revocation may have looked before the
        // device was recorded above.
        if (!st->pairing.is_paired_token(outcome.device)) {
            co_await end_connection(c, kDeviceRevoked, log);
            co_return error_code{};
        }
    }
    co_await relay(st, c);
    co_return error_code{};
}

}  // namespace

void start_connection(const std::shared_ptr<BridgeState>& state, tcp::socket socket, const tcp::endpoint& peer,
                      bool lan_mode) {
    auto ex = socket.get_executor();
    // Taken now, on the listener's strand: a LAN switch-off after this accept ends this connection.
    const std::uint64_t lan_period = state->live.lan_period();
    asio::co_spawn(ex, run_connection(state, std::move(socket), peer, lan_mode, lan_period),
                   [state, peer](const std::exception_ptr& failure, error_code ec) {
                       std::string what;
                       if (failure) {
                           try {
                               std::rethrow_exception(failure);
                           } catch (const std::exception& e) {
                               what = e.what();
                           } catch (...) {
                               what = "unknown exception";
                           }
                       } else if (ec) {
                           what = ec.message();
                       }
                       if (!what.empty())
                           state->options.log(format_line("[bridge] connection {} ended with error: {}", peer, what));
                   });
}

}  // namespace zefra::bridge
