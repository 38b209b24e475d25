// zefra-companion: logs in to the host's bridge like a local key-pad plugin or a paired
// network device, then watches the protocol or sends one request.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli.h"
#include "folder.h"
#include "text.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;
using namespace zefra::companion;

constexpr auto kConnectLimit = std::chrono::seconds(5);
constexpr auto kLoginLimit = std::chrono::seconds(10);

// A failure that ends the program with its own exit code and a line on stderr.
struct Exit {
    int code;
    std::string message;
};

// One WebSocket connection driven by its own io_context, so every wait can carry a deadline.
class Connection {
public:
    void connect(const std::string& host, std::uint16_t port) {
        error_code ec;
        auto address = asio::ip::make_address(host, ec);
        if (ec) throw Exit{kExitUsage, "not an IP address: " + host};
        bool done = false;
        ws_.next_layer().async_connect(tcp::endpoint(address, port), [&](error_code e) {
            ec = e;
            done = true;
        });
        if (!run(done, Clock::now() + kConnectLimit)) throw Exit{kExitFailure, "connecting timed out"};
        if (ec) throw Exit{kExitFailure, "cannot connect to " + host + ":" + std::to_string(port) + ": " + ec.message()};
        ws_.next_layer().set_option(tcp::no_delay(true));
        ws_.handshake(host + ":" + std::to_string(port), "/");
    }

    // The next text; nothing when the deadline passes or the bridge closes (then `closed` is set).
    std::optional<std::string> read(std::optional<Clock::time_point> deadline) {
        beast::flat_buffer buffer;
        error_code ec;
        bool done = false;
        ws_.async_read(buffer, [&](error_code e, std::size_t) {
            ec = e;
            done = true;
        });
        if (!run(done, deadline)) return std::nullopt;
        if (ec == websocket::error::closed || ec == asio::error::eof || ec == asio::error::connection_reset) {
            closed_ = true;
            return std::nullopt;
        }
        if (ec) throw Exit{kExitFailure, "connection failed: " + ec.message()};
        return beast::buffers_to_string(buffer.data());
    }

    void send(const std::string& text) {
        ws_.text(true);
        ws_.write(asio::buffer(text));
    }

    void close() {
        if (closed_ || !usable_) return;
        bool done = false;
        ws_.async_close(websocket::close_code::normal, [&](error_code) { done = true; });
        run(done, Clock::now() + std::chrono::seconds(1));
    }

    bool closed() const { return closed_; }

private:
    // Runs handlers until `done`; at the deadline the pending operation is cancelled and the
    // stream is no longer usable.
    bool run(bool& done, std::optional<Clock::time_point> deadline) {
        io_.restart();
        while (!done) {
            std::size_t ran = deadline ? io_.run_one_until(*deadline) : io_.run_one();
            if (ran == 0) break;
        }
        if (done) return true;
        error_code ignored;
        ws_.next_layer().cancel(ignored);
        io_.restart();
        io_.run();
        usable_ = false;
        return false;
    }

    asio::io_context io_;
    websocket::stream<tcp::socket> ws_{io_};
    bool closed_ = false;
    bool usable_ = true;
};

fs::path companion_folder() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
        return fs::path(xdg) / "zefra-companion";
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".config" / "zefra-companion";
    return "zefra-companion";
}

fs::path device_file() { return companion_folder() / "device.json"; }

// Written to a temporary file created owner-only, then renamed over the old one.
void write_owner_only(const fs::path& path, const std::string& content) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) throw Exit{kExitFailure, "cannot create " + path.parent_path().string() + ": " + ec.message()};
    ::chmod(path.parent_path().c_str(), 0700);
    const fs::path tmp = path.string() + ".tmp";
    ::unlink(tmp.c_str());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw Exit{kExitFailure, "cannot write " + tmp.string()};
    ::fchmod(fd, 0600);
    std::size_t written = 0;
    while (written < content.size()) {
        ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n <= 0) {
            ::close(fd);
            throw Exit{kExitFailure, "cannot write " + tmp.string()};
        }
        written += static_cast<std::size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    if (std::rename(tmp.c_str(), path.c_str()) != 0) throw Exit{kExitFailure, "cannot replace " + path.string()};
}

std::string trimmed_file(const fs::path& path) {
    auto content = zefra::bridge::read_file(path);
    if (!content || !zefra::bridge::is_valid_utf8(*content)) return {};
    return std::string(zefra::bridge::trim_unicode_space(*content));
}

std::string reason_of(const Answer& answer) {
    if (const auto* failed = std::get_if<AuthFailed>(&answer)) return failed->reason;
    return "unexpected answer";
}

// Loopback companion: port and token from the bridge folder.
void login_loopback(Connection& conn) {
    const fs::path folder = zefra::bridge::default_bridge_folder();
    const std::string port_text = trimmed_file(folder / zefra::bridge::kPortFileName);
    auto port = zefra::bridge::parse_u64_decimal(port_text);
    if (!port || *port < 1 || *port > 65535)
        throw Exit{kExitFailure, "no bridge port in " + (folder / zefra::bridge::kPortFileName).string()};
    const std::string token = trimmed_file(folder / zefra::bridge::kTokenFileName);
    if (token.empty()) throw Exit{kExitFailure, "no bridge token in " + (folder / zefra::bridge::kTokenFileName).string()};

    conn.connect("127.0.0.1", static_cast<std::uint16_t>(*port));
    auto first = conn.read(Clock::now() + kLoginLimit);
    if (!first || !std::holds_alternative<LoopbackAuthRequired>(classify(*first)))
        throw Exit{kExitFailure, "the bridge did not ask for the loopback token"};
    conn.send(loopback_auth_message(token));
    auto answer = conn.read(Clock::now() + kLoginLimit);
    if (!answer) throw Exit{kExitRefused, "refused: the bridge closed the connection"};
    Answer a = classify(*answer);
    if (!std::holds_alternative<Authed>(a)) throw Exit{kExitRefused, "refused: " + reason_of(a)};
}

// Network device: the saved device token, or a pairing that saves a new one.
void login_device(Connection& conn, const Plan& plan) {
    const std::string& host = *plan.host;
    std::string outgoing;
    if (plan.command == Command::Pair) {
        outgoing = pair_message(plan.pin, plan.label);
    } else {
        auto saved = zefra::bridge::read_file(device_file());
        auto token = saved ? find_device_token(*saved, host) : std::nullopt;
        if (!token) throw Exit{kExitRefused, "no saved device token for " + host + "; pair first"};
        outgoing = device_auth_message(*token);
    }
    conn.connect(host, plan.port.value_or(kDefaultPort));
    auto first = conn.read(Clock::now() + kLoginLimit);
    if (!first) throw Exit{kExitFailure, "the bridge sent nothing"};
    Answer greeting = classify(*first);
    if (std::holds_alternative<LoopbackAuthRequired>(greeting))
        throw Exit{kExitRefused, "refused: the bridge is not in LAN mode (it asks for the loopback token)"};
    if (!std::holds_alternative<AuthRequired>(greeting)) throw Exit{kExitFailure, "the bridge did not ask for a device token"};
    conn.send(outgoing);
    auto answer = conn.read(Clock::now() + kLoginLimit);
    if (!answer) throw Exit{kExitRefused, "refused: the bridge closed the connection"};
    Answer a = classify(*answer);
    if (plan.command == Command::Pair) {
        const auto* paired = std::get_if<Paired>(&a);
        if (!paired) throw Exit{kExitRefused, "refused: " + reason_of(a)};
        const fs::path file = device_file();
        auto old = zefra::bridge::read_file(file);
        write_owner_only(file, with_device_token(old.value_or(""), host, paired->token, plan.label));
        std::cout << "paired with " << host << "; device token stored in " << file.string() << std::endl;
        return;
    }
    if (!std::holds_alternative<Authed>(a)) throw Exit{kExitRefused, "refused: " + reason_of(a)};
}

// Each protocol message as one compact JSON line, keys in the order sent.
void print_line(const std::string& text) {
    auto j = zefra::common::OrderedJson::parse(text, nullptr, false);
    std::cout << (j.is_discarded() ? text : j.dump()) << std::endl;
}

int run(const Plan& plan) {
    Connection conn;
    if (plan.host)
        login_device(conn, plan);
    else
        login_loopback(conn);

    if (plan.command == Command::Pair) {
        conn.close();
        return kExitOk;
    }
    if (plan.command == Command::Watch) {
        if (plan.hello) conn.send(envelope("hello", zefra::common::Json::object(), std::nullopt));
        while (auto text = conn.read(std::nullopt)) print_line(*text);
        return conn.closed() ? kExitOk : kExitFailure;
    }

    conn.send(plan.request);
    const auto deadline = Clock::now() + std::chrono::milliseconds(plan.wait_ms);
    while (auto text = conn.read(deadline)) {
        Answer a = classify(*text);
        if (answers_request(a, kRequestId)) {
            const auto& reply = std::get<ErrorReply>(a);
            std::cerr << "error " << reply.code << ": " << reply.message << std::endl;
            conn.close();
            return kExitErrorReply;
        }
    }
    if (conn.closed()) throw Exit{kExitFailure, "the bridge closed the connection"};
    conn.close();
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    auto parsed = parse_args(args);
    if (const auto* bad = std::get_if<UsageError>(&parsed)) {
        std::cerr << "zefra-companion: " << bad->message << "\n" << usage();
        return kExitUsage;
    }
    try {
        return run(std::get<Plan>(parsed));
    } catch (const Exit& e) {
        std::cerr << "zefra-companion: " << e.message << std::endl;
        return e.code;
    } catch (const std::exception& e) {
        std::cerr << "zefra-companion: " << e.what() << std::endl;
        return kExitFailure;
    }
}
