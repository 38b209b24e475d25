#include "connection.h"

#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "cli.h"

namespace zefra::companion {
namespace {

constexpr auto kCloseLimit = std::chrono::seconds(1);

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// Name look-up cannot be cancelled, so it runs on a thread of its own that is left behind when
// it takes too long (the program then ends anyway).
std::vector<tcp::endpoint> resolve(const std::string& host, std::uint16_t port, std::chrono::milliseconds limit) {
    error_code ec;
    auto address = asio::ip::make_address(host, ec);
    if (!ec) return {tcp::endpoint(address, port)};

    struct Result {
        std::mutex mutex;
        std::condition_variable done_changed;
        bool done = false;
        std::vector<tcp::endpoint> endpoints;
        error_code error;
    };
    auto result = std::make_shared<Result>();
    std::thread([result, host, port] {
        asio::io_context io;
        tcp::resolver resolver(io);
        error_code error;
        auto found = resolver.resolve(host, std::to_string(port), error);
        std::vector<tcp::endpoint> endpoints;
        if (!error)
            for (const auto& entry : found) endpoints.push_back(entry.endpoint());
        std::lock_guard lock(result->mutex);
        result->endpoints = std::move(endpoints);
        result->error = error;
        result->done = true;
        result->done_changed.notify_all();
    }).detach();

    std::unique_lock lock(result->mutex);
    if (!result->done_changed.wait_for(lock, limit, [&] { return result->done; }))
        throw Exit{kExitFailure, "resolving " + host + " timed out"};
    if (result->error) throw Exit{kExitFailure, "cannot resolve " + host + ": " + result->error.message()};
    if (result->endpoints.empty()) throw Exit{kExitFailure, "cannot resolve " + host + ": no address"};
    return result->endpoints;
}

}  // namespace

Connection::Connection(Limits limits) : limits_(limits) {}

void Connection::open(const std::string& host, std::uint16_t port) {
    const std::string where = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
    auto endpoints = resolve(host, port, limits_.resolve);

    error_code ec;
    bool done = false;
    asio::async_connect(ws_.next_layer(), endpoints, [&](error_code e, const tcp::endpoint&) {
        ec = e;
        done = true;
    });
    if (!run(done, Clock::now() + limits_.connect)) throw Exit{kExitFailure, "connecting to " + where + " timed out"};
    if (ec) throw Exit{kExitFailure, "cannot connect to " + where + ": " + ec.message()};
    ws_.next_layer().set_option(tcp::no_delay(true), ec);

    done = false;
    ws_.async_handshake(where, "/", [&](error_code e) {
        ec = e;
        done = true;
    });
    if (!run(done, Clock::now() + limits_.handshake))
        throw Exit{kExitFailure, "WebSocket handshake with " + where + " timed out"};
    if (ec) throw Exit{kExitFailure, "WebSocket handshake with " + where + " failed: " + ec.message()};
}

std::optional<std::string> Connection::read(std::optional<Clock::time_point> deadline) {
    beast::flat_buffer buffer;
    error_code ec;
    bool done = false;
    ws_.async_read(buffer, [&](error_code e, std::size_t) {
        ec = e;
        done = true;
    });
    if (!run(done, deadline)) {
        if (closing_) closed_ = true;  // the bridge did not answer our close in time
        return std::nullopt;
    }
    // After a close this program started, the pending read ends however the bridge hangs up.
    if (ec == websocket::error::closed || ec == asio::error::eof || ec == asio::error::connection_reset ||
        (closing_ && ec)) {
        closed_ = true;
        return std::nullopt;
    }
    if (ec) throw Exit{kExitFailure, "connection failed: " + ec.message()};
    return beast::buffers_to_string(buffer.data());
}

void Connection::send(const std::string& text) {
    ws_.text(true);
    ws_.write(asio::buffer(text));
}

void Connection::start_close() {
    if (closed_ || !usable_ || closing_) return;
    closing_ = true;
    close_deadline_ = Clock::now() + kCloseLimit;
    ws_.async_close(websocket::close_code::normal, [this](error_code) { close_done_ = true; });
}

void Connection::close() {
    start_close();
    finish_close();
}

void Connection::finish_close() {
    if (closing_ && !close_done_) run(close_done_, close_deadline_);
}

std::string Connection::close_reason() const { return std::string(ws_.reason().reason.c_str()); }

void Connection::close_on_signals() {
    signals_.emplace(io_, SIGINT, SIGTERM);
    signals_->async_wait([this](error_code ec, int number) {
        if (ec) return;
        signal_ = number;
        start_close();
    });
}

// Runs handlers until `done`. At the deadline the socket is closed, which ends the pending
// operation, and the stream is no longer usable.
bool Connection::run(bool& done, std::optional<Clock::time_point> deadline) {
    io_.restart();
    while (!done) {
        // Once closing, a bridge that does not answer the close frame cannot hold the wait either.
        auto until = deadline;
        if (close_deadline_ && (!until || *close_deadline_ < *until)) until = close_deadline_;
        std::size_t ran = until ? io_.run_one_until(*until) : io_.run_one();
        if (ran == 0) break;
    }
    if (done) return true;
    error_code ignored;
    ws_.next_layer().close(ignored);
    usable_ = false;
    io_.restart();
    while (!done && io_.run_one() != 0) {
    }
    return false;
}

}  // namespace zefra::companion
