#pragma once
// One WebSocket connection to the bridge, driven by an io_context of its own so that every wait
// has a deadline: a bridge (or anything else on that port) that stops answering cannot hang the
// command line.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/beast/websocket/stream.hpp>

namespace zefra::companion {

class Connection {
public:
    using Clock = std::chrono::steady_clock;
    struct Limits {
        std::chrono::milliseconds resolve{std::chrono::seconds(5)};
        std::chrono::milliseconds connect{std::chrono::seconds(5)};
        std::chrono::milliseconds handshake{std::chrono::seconds(5)};
    };

    explicit Connection(Limits limits);
    Connection() : Connection(Limits{}) {}

    // `host` is an IP address or a name to resolve. Throws Exit (kExitFailure) naming the step
    // that failed or ran out of time.
    void open(const std::string& host, std::uint16_t port);

    // The next text; nothing when the deadline passes or the connection closes (then `closed`).
    // Throws Exit when the connection fails.
    std::optional<std::string> read(std::optional<Clock::time_point> deadline);
    void send(const std::string& text);
    // A close handshake, given a second.
    void close();
    bool closed() const { return closed_; }
    // The reason the bridge gave in its close frame; empty when it gave none.
    std::string close_reason() const;

    // From now on SIGINT and SIGTERM start a close handshake instead of killing the program: a
    // pending read then ends as closed, and `signal` names the signal.
    void close_on_signals();
    int signal() const { return signal_; }
    // Lets a close started by a signal finish, given a second.
    void finish_close();

private:
    bool run(bool& done, std::optional<Clock::time_point> deadline);
    void start_close();

    const Limits limits_;
    boost::asio::io_context io_;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_{io_};
    std::optional<boost::asio::signal_set> signals_;
    bool closed_ = false;
    bool usable_ = true;
    bool closing_ = false;
    bool close_done_ = false;
    std::optional<Clock::time_point> close_deadline_;
    int signal_ = 0;
};

}  // namespace zefra::companion
