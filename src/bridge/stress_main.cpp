// Throughput of the relay: N loopback companions, M messages broadcast through "bridge_send".
// Prints figures; asserts nothing.
//   zefra_bridge_stress [companions=50] [messages=10000] [bytes=200] [rate=0]
// rate: messages per second offered by the sender; 0 sends them all at once (a burst).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "bridge.h"
#include "commands.h"
#include "common/json.h"

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using namespace zefra;
using namespace zefra::bridge;

namespace {

struct CountingSink final : EventSink {
    std::atomic<int> connected{0};
    void emit_event(const std::string& name, const Json&) override {
        if (name == "bridge:plugin-connected") ++connected;
    }
};

struct ClientStats {
    std::uint64_t received = 0;
    std::uint64_t gaps = 0;
};

std::uint16_t free_port_run(unsigned count) {
    asio::io_context io;
    for (unsigned base = 30000 + (::getpid() % 500) * 16; base < 60000; base += 16) {
        bool ok = true;
        for (unsigned p = base; p < base + count && ok; ++p) {
            tcp::acceptor a(io);
            boost::system::error_code ec;
            a.open(tcp::v4(), ec);
            a.bind({asio::ip::address_v4::any(), static_cast<std::uint16_t>(p)}, ec);
            ok = !ec;
        }
        if (ok) return static_cast<std::uint16_t>(base);
    }
    throw std::runtime_error("no free ports");
}

int run(int argc, char** argv) {
    int companions = argc > 1 ? std::atoi(argv[1]) : 50;
    int messages = argc > 2 ? std::atoi(argv[2]) : 10000;
    std::size_t bytes = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 200;
    double rate = argc > 4 ? std::atof(argv[4]) : 0;

    std::string dir_template = (std::filesystem::temp_directory_path() / "zefra-bridge-stress-XXXXXX").string();
    if (!::mkdtemp(dir_template.data())) return 1;
    std::filesystem::path folder = dir_template;

    std::mutex log_mutex;
    std::uint64_t lag_lines = 0, lag_dropped = 0;
    BridgeOptions options;
    options.folder = folder;
    options.first_port = free_port_run(11);
    options.last_port = options.first_port + 10;
    options.log = [&](const std::string& line) {
        auto at = line.find(" lagged, dropped ");
        if (at == std::string::npos) return;
        std::lock_guard lock(log_mutex);
        ++lag_lines;
        lag_dropped += std::strtoull(line.c_str() + at + 17, nullptr, 10);
    };
    auto sink = std::make_shared<CountingSink>();
    auto state = start_bridge(sink, options);
    Dispatcher commands;
    register_bridge_commands(commands, state);

    std::string token = *read_loopback_token(folder);
    std::uint16_t port = 0;
    for (int i = 0; i < 200 && !port; ++i) {
        if (auto text = read_file(folder / kPortFileName)) port = static_cast<std::uint16_t>(std::stoi(*text));
        else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    std::vector<ClientStats> stats(static_cast<std::size_t>(companions));
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(companions));
    std::atomic<int> failures{0};
    for (int i = 0; i < companions; ++i) {
        threads.emplace_back([&, i] {
            try {
                asio::io_context io;
                websocket::stream<tcp::socket> ws(io);
                ws.next_layer().connect({asio::ip::make_address("127.0.0.1"), port});
                ws.handshake("127.0.0.1", "/");
                boost::beast::flat_buffer buf;
                ws.read(buf);
                buf.consume(buf.size());
                ws.write(asio::buffer(common::Json{{"token", token}}.dump()));
                ws.read(buf);  // authed
                buf.consume(buf.size());
                long last = -1;
                for (;;) {
                    ws.read(buf);
                    std::string msg = boost::beast::buffers_to_string(buf.data());
                    buf.consume(buf.size());
                    if (msg == "end") break;
                    long seq = std::strtol(msg.c_str(), nullptr, 10);
                    if (seq != last + 1) ++stats[static_cast<std::size_t>(i)].gaps;
                    last = seq;
                    ++stats[static_cast<std::size_t>(i)].received;
                }
                ws.close(websocket::close_code::normal);
            } catch (const std::exception& e) {
                ++failures;
                std::fprintf(stderr, "companion %d: %s\n", i, e.what());
            }
        });
    }
    while (sink->connected.load() < companions && failures.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    std::string padding(bytes > 12 ? bytes - 12 : 0, 'x');
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < messages; ++i) {
        if (rate > 0) std::this_thread::sleep_until(start + std::chrono::duration<double>(i / rate));
        commands.invoke("bridge_send", {{"msg", std::to_string(i) + ":" + padding}});
    }
    auto queued = std::chrono::steady_clock::now();
    commands.invoke("bridge_send", {{"msg", "end"}});
    for (auto& t : threads) t.join();
    auto done = std::chrono::steady_clock::now();

    std::uint64_t delivered = 0, gaps = 0, min_received = UINT64_MAX, max_received = 0;
    for (auto& s : stats) {
        delivered += s.received;
        gaps += s.gaps;
        min_received = std::min(min_received, s.received);
        max_received = std::max(max_received, s.received);
    }
    double secs = std::chrono::duration<double>(done - start).count();
    double queue_secs = std::chrono::duration<double>(queued - start).count();
    std::printf("companions: %d, messages: %d of %zu bytes, offered rate: %s, runtime threads: %u\n", companions,
                messages, bytes, rate > 0 ? (std::to_string(static_cast<long>(rate)) + "/s").c_str() : "burst",
                std::max(1u, std::thread::hardware_concurrency()));
    std::printf("bridge_send: %.0f messages/s (%.3f s to queue all)\n", messages / queue_secs, queue_secs);
    std::printf("broadcast: %.0f messages/s, %.0f deliveries/s (%.3f s until every companion had the last)\n",
                messages / secs, static_cast<double>(delivered) / secs, secs);
    std::printf("delivered: %llu of %llu; per companion min %llu max %llu; gaps seen by companions: %llu\n",
                static_cast<unsigned long long>(delivered),
                static_cast<unsigned long long>(messages) * static_cast<unsigned long long>(companions),
                static_cast<unsigned long long>(min_received), static_cast<unsigned long long>(max_received),
                static_cast<unsigned long long>(gaps));
    std::printf("lag lines: %llu, messages dropped by lag: %llu, companion failures: %d\n",
                static_cast<unsigned long long>(lag_lines), static_cast<unsigned long long>(lag_dropped),
                failures.load());

    stop_bridge(state);
    std::filesystem::remove_all(folder);
    return failures.load() == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zefra_bridge_stress: %s\n", e.what());
        return 1;
    }
}
