#pragma once
// Shared pieces of the bridge tests: a hand-moved clock, captured log lines and events,
// scratch folders, free port ranges, and a blocking WebSocket client.
#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#include <process.h>
#else
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include "bridge.h"
#include "clock.h"
#include "common/json.h"
#include "events.h"

namespace zefra::bridge::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

class ManualClock final : public Clock {
public:
    std::chrono::steady_clock::time_point now() const override {
        return std::chrono::steady_clock::time_point(std::chrono::hours(1000)) + offset();
    }
    std::optional<std::uint64_t> unix_seconds() const override {
        if (before_1970_) return std::nullopt;
        return 1'700'000'000 + std::chrono::duration_cast<std::chrono::seconds>(offset()).count();
    }
    void advance(std::chrono::milliseconds d) { offset_ms_ += d.count(); }
    void set_before_1970(bool v) { before_1970_ = v; }

private:
    std::chrono::milliseconds offset() const { return std::chrono::milliseconds(offset_ms_.load()); }
    std::atomic<long long> offset_ms_{0};
    std::atomic<bool> before_1970_{false};
};

// Waits for a condition over shared records, with a generous bound so a broken bridge fails
// the test instead of hanging it.
template <class T>
class Recorder {
public:
    void add(T item) {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
        changed_.notify_all();
    }
    std::vector<T> snapshot() const {
        std::lock_guard lock(mutex_);
        return items_;
    }
    bool wait_for(const std::function<bool(const std::vector<T>&)>& done, std::chrono::milliseconds limit = 5s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return done(items_); });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<T> items_;
};

// Polls a condition that nothing signals, with the same generous bound.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

struct Event {
    std::string name;
    Json payload;
};

class EventLog final : public EventSink {
public:
    void emit_event(const std::string& name, const Json& payload) override { events.add({name, payload}); }
    std::vector<Event> named(const std::string& name) const {
        std::vector<Event> out;
        for (auto& e : events.snapshot())
            if (e.name == name) out.push_back(e);
        return out;
    }
    bool wait_count(const std::string& name, std::size_t count, std::chrono::milliseconds limit = 5s) {
        return events.wait_for(
            [&](const std::vector<Event>& all) {
                std::size_t n = 0;
                for (auto& e : all) n += e.name == name;
                return n >= count;
            },
            limit);
    }
    Recorder<Event> events;
};

struct LogLines {
    Log sink() {
        return [this](const std::string& line) { lines.add(line); };
    }
    bool has(const std::string& line) const {
        for (auto& l : lines.snapshot())
            if (l == line) return true;
        return false;
    }
    bool wait_line(const std::string& line, std::chrono::milliseconds limit = 5s) {
        return lines.wait_for([&](const std::vector<std::string>& all) {
            for (auto& l : all)
                if (l == line) return true;
            return false;
        }, limit);
    }
    std::size_t index_of(const std::string& line) const {
        auto all = lines.snapshot();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i] == line) return i;
        return std::string::npos;
    }
    Recorder<std::string> lines;
};

class ScratchFolder {
public:
    ScratchFolder() {
#ifdef _WIN32
        static std::atomic<unsigned> counter{0};
        for (;;) {
            path_ = std::filesystem::temp_directory_path() /
                    ("zefra-bridge-test-" + std::to_string(::_getpid()) + "-" + std::to_string(counter++));
            if (std::filesystem::create_directory(path_)) break;  // an existing one belongs to another run
        }
#else
        std::string pattern = (std::filesystem::temp_directory_path() / "zefra-bridge-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
#endif
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A run of `count` consecutive ports that are free on 127.0.0.1 and 0.0.0.0 right now.
inline std::uint16_t find_free_ports(unsigned count) {
    static std::atomic<unsigned> next{0};
    asio::io_context io;
    for (unsigned attempt = 0; attempt < 200; ++attempt) {
#ifdef _WIN32
        const unsigned pid = static_cast<unsigned>(::_getpid());
#else
        const unsigned pid = static_cast<unsigned>(::getpid());
#endif
        unsigned base = 20000 + ((pid * 131 + next++ * 37) % 2000) * 16;
        bool all_free = true;
        for (unsigned p = base; p < base + count && all_free; ++p) {
            tcp::acceptor a(io);
            boost::system::error_code ec;
            a.open(tcp::v4(), ec);
            a.set_option(tcp::acceptor::reuse_address(true), ec);
            a.bind({asio::ip::address_v4::any(), static_cast<std::uint16_t>(p)}, ec);
            if (!ec) a.listen(1, ec);
            all_free = !ec;
        }
        if (all_free) return static_cast<std::uint16_t>(base);
    }
    throw std::runtime_error("no free port range");
}

// Holds ports busy, as another program would. On another loopback address (127.0.0.2) the ports
// stay free for a listener on 127.0.0.1 but not for one on every interface (0.0.0.0).
struct PortSquatter {
    PortSquatter(std::uint16_t first, std::uint16_t last, const char* address = "127.0.0.1") {
        for (unsigned p = first; p <= last; ++p) {
            auto& a = acceptors.emplace_back(io);
            a.open(tcp::v4());
            a.bind({asio::ip::make_address(address), static_cast<std::uint16_t>(p)});
            a.listen();
        }
    }
    asio::io_context io;
    std::vector<tcp::acceptor> acceptors;
};

// Bounds a blocking read on `socket` where the system honours it (Winsock; on Linux Asio waits
// again after the time-out, so reads there go through read_within below).
inline void set_receive_timeout(tcp::socket& socket, std::chrono::milliseconds limit) {
#ifdef _WIN32
    DWORD ms = static_cast<DWORD>(limit.count());  // Winsock takes milliseconds
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
#else
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(limit.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
#endif
}

// Runs one asynchronous read on `io` for at most `limit`: its error, or timed_out (the read is
// then cancelled). A server that never answers fails a test instead of hanging it.
template <class StartRead>
boost::system::error_code read_within(asio::io_context& io, std::chrono::milliseconds limit, StartRead start,
                                      const std::function<void()>& cancel) {
    boost::system::error_code ec;
    bool done = false;
    start([&](boost::system::error_code e, std::size_t) {
        ec = e;
        done = true;
    });
    io.restart();
    io.run_for(limit);
    if (done) return ec;
    cancel();
    io.restart();
    io.run();
    return asio::error::timed_out;
}

// How a raw TCP peer's wait ends: eof or connection_reset when the server hangs up; timed_out
// when nothing happens within `limit`.
inline boost::system::error_code wait_for_hang_up(tcp::socket& socket, std::chrono::milliseconds limit = 10s) {
    auto& io = static_cast<asio::io_context&>(asio::query(socket.get_executor(), asio::execution::context));
    char byte;
    return read_within(io, limit, [&](auto handler) { socket.async_read_some(asio::buffer(&byte, 1), handler); },
                       [&] {
                           boost::system::error_code ignored;
                           socket.cancel(ignored);
                       });
}

// Blocking client. Network devices are simulated from source address 127.0.0.2, which the
// test classifier treats as a LAN peer; nothing ever leaves the loopback interface.
class Client {
public:
    explicit Client(std::uint16_t port, const char* source = "127.0.0.1", int receive_buffer = 0) : ws_(io_) {
        auto& sock = ws_.next_layer();
        sock.open(tcp::v4());
        // A small receive buffer, set before connecting, makes a slow reader's backlog reach the server fast.
        if (receive_buffer) sock.set_option(asio::socket_base::receive_buffer_size(receive_buffer));
        sock.bind({asio::ip::make_address(source), 0});
        set_receive_timeout(5s);
        sock.connect({asio::ip::make_address("127.0.0.1"), port});
        sock.set_option(tcp::no_delay(true));
        local_port_ = sock.local_endpoint().port();
        ws_.handshake("127.0.0.1:" + std::to_string(port), "/");
    }

    void set_receive_timeout(std::chrono::milliseconds limit) {
        read_limit_ = limit;
        testing::set_receive_timeout(ws_.next_layer(), limit);
    }

    void send(const std::string& text) {
        ws_.text(true);
        ws_.write(asio::buffer(text));
    }
    void send_binary(const std::string& bytes) {
        ws_.binary(true);
        ws_.write(asio::buffer(bytes));
    }

    // The next text message; throws when the connection ends or the read times out.
    std::string read() {
        beast::flat_buffer buffer;
        if (auto ec = read_message(buffer)) throw boost::system::system_error(ec);
        return beast::buffers_to_string(buffer.data());
    }

    // True when the server ends the connection (close frame or EOF) before sending anything more.
    bool closed_without_message() {
        beast::flat_buffer buffer;
        auto ec = read_message(buffer);
        return ec == websocket::error::closed || ec == asio::error::eof || ec == asio::error::connection_reset;
    }

    // The close frame's code and reason when the server ends the connection with one before
    // sending anything more; nothing when it sends a message, drops the connection or the read times out.
    std::optional<websocket::close_reason> closed_with() {
        beast::flat_buffer buffer;
        if (read_message(buffer) != websocket::error::closed) return std::nullopt;
        return ws_.reason();
    }

    void close() {
        boost::system::error_code ec;
        ws_.close(websocket::close_code::normal, ec);
    }

    std::uint16_t local_port() const { return local_port_; }
    websocket::stream<tcp::socket>& ws() { return ws_; }

private:
    boost::system::error_code read_message(beast::flat_buffer& buffer) {
        return read_within(io_, read_limit_, [&](auto handler) { ws_.async_read(buffer, handler); },
                           [&] {
                               boost::system::error_code ignored;
                               ws_.next_layer().cancel(ignored);
                           });
    }

    asio::io_context io_;
    websocket::stream<tcp::socket> ws_;
    std::uint16_t local_port_ = 0;
    std::chrono::milliseconds read_limit_ = 5s;
};

inline std::string peer_text(const Client& c, const char* source = "127.0.0.1") {
    return std::string(source) + ":" + std::to_string(c.local_port());
}

}  // namespace zefra::bridge::testing
