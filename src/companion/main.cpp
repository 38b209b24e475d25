// zefra-companion: logs in to the host's bridge like a local key-pad plugin or a paired
// network device, then watches the protocol or sends one request.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli.h"
#include "connection.h"
#include "folder.h"
#include "loopback_target.h"
#include "private_file.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace zefra::companion;

constexpr auto kLoginLimit = std::chrono::seconds(10);

// Beside the host's bridge folder: $XDG_CONFIG_HOME/zefra-companion (or ~/.config/…), and on
// Windows "zefra-companion" in the roaming application data.
fs::path companion_folder() { return zefra::bridge::default_bridge_folder().parent_path() / "zefra-companion"; }

fs::path device_file() { return companion_folder() / "device.json"; }

std::string reason_of(const Answer& answer) {
    if (const auto* failed = std::get_if<AuthFailed>(&answer)) return failed->reason;
    return "unexpected answer";
}

// Loopback companion: port and token from the bridge folder, both this user's own files.
void login_loopback(Connection& conn) {
    auto target = loopback_target(zefra::bridge::default_bridge_folder());
    if (auto* refused = std::get_if<Exit>(&target)) throw *refused;
    const auto& [port, token] = std::get<LoopbackTarget>(target);

    conn.open("127.0.0.1", port);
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
    conn.open(host, plan.port.value_or(kDefaultPort));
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
        if (auto failed =
                write_private_file(file, with_device_token(old.value_or(""), host, paired->token, plan.label)))
            throw Exit{kExitFailure, *failed};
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
        // Ctrl-C (or a plain kill) ends the watch with a close frame rather than a dropped socket.
        conn.close_on_signals();
        if (plan.hello) conn.send(envelope("hello", zefra::common::Json::object(), std::nullopt));
        while (auto text = conn.read(std::nullopt)) print_line(*text);
        if (int signal = conn.signal()) {
            conn.finish_close();
            return 128 + signal;
        }
        if (!conn.closed()) return kExitFailure;
        // The bridge ended it: a reason means it no longer lets this companion in.
        if (auto reason = conn.close_reason(); !reason.empty())
            throw Exit{kExitRefused, "the bridge closed the connection: " + reason};
        return kExitOk;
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
        const auto& plan = std::get<Plan>(parsed);
        if (plan.command == Command::Help) {
            std::cout << usage();
            return kExitOk;
        }
        return run(plan);
    } catch (const Exit& e) {
        std::cerr << "zefra-companion: " << e.message << std::endl;
        return e.code;
    } catch (const std::exception& e) {
        std::cerr << "zefra-companion: " << e.what() << std::endl;
        return kExitFailure;
    }
}
