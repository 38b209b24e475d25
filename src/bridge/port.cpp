#include "port.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "state.h"
#include "common/asio_compat.h"
#include "common/json.h"
#include "common/secret.h"
#include "file_write.h"
#include "folder.h"
#include "server.h"

namespace zefra::bridge {

using namespace common::asio_compat;

bool load_lan_mode(const std::filesystem::path& folder) {
    auto text = read_file(folder / kConfigFileName);
    if (!text) return false;
    auto doc = common::Json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object()) return false;
    auto it = doc.find("lan_mode");
    if (it == doc.end() || !it->is_boolean()) return false;
    return it->get<bool>();
}

std::optional<std::string> save_bridge_config(const std::filesystem::path& folder, bool lan_mode) {
    if (auto ec = create_folder(folder)) return ec.message();
    common::OrderedJson doc;
    doc["lan_mode"] = lan_mode;
    if (auto ec = replace_file(folder / kConfigFileName, doc.dump(2))) return ec.message();
    return std::nullopt;
}

void write_port_file(const std::filesystem::path& folder, std::uint16_t port, const Log& log) {
    auto path = folder / kPortFileName;
    (void)create_folder(folder);  // a failure shows up in the write below
    if (auto ec = replace_file(path, std::to_string(port)))
        log(format_line("[bridge] failed to write port file {}: {}", path.string(), ec.message()));
    else
        log(format_line("[bridge] wrote port file {} -> {}", path.string(), port));
}

namespace {

bool try_listen(tcp::acceptor& acceptor, const tcp::endpoint& endpoint, error_code& ec) {
    acceptor.open(endpoint.protocol(), ec);
#ifdef _WIN32
    // Windows' SO_REUSEADDR would let this bind succeed on a port another program listens on;
    // exclusive use makes a busy port fail the probe, as it does on POSIX.
    using exclusive_address_use = asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
    if (!ec) acceptor.set_option(exclusive_address_use(true), ec);
#else
    if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
#endif
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error_code ignored;
        acceptor.close(ignored);
    }
    return !ec;
}

// The first port that binds is kept as the listener. A probe closed again before a second bind
// would let another program, or another copy's bridge, take the port in between.
std::optional<std::uint16_t> bind_first_free(tcp::acceptor& acceptor, const asio::ip::address& address,
                                             std::uint16_t first, std::uint16_t last) {
    for (std::uint32_t port = first; port <= last; ++port) {
        error_code ec;
        if (try_listen(acceptor, {address, static_cast<std::uint16_t>(port)}, ec)) return static_cast<std::uint16_t>(port);
    }
    return std::nullopt;
}

}  // namespace

asio::awaitable<void> run_listener(std::shared_ptr<BridgeState> state) {
    const auto& opts = state->options;
    const Log& log = opts.log;
    auto ex = co_await asio::this_coro::executor;
    // Each connection gets a strand of its own on the runtime, not on the listener's strand.
    auto& runtime = static_cast<asio::io_context&>(asio::query(ex, asio::execution::context));

    for (;;) {
        bool lan_mode = load_lan_mode(opts.folder);
        state->pairing.apply_lan_mode(lan_mode);
        // With the LAN off no network device stays connected, also one that is still logging in
        // or was accepted by the listener just closed.
        if (!lan_mode) {
            if (auto closed = state->live.close_network())
                log(format_line("[bridge] LAN desactivada: {} conexiones de red cerradas", closed));
        }
        auto address = asio::ip::make_address(lan_mode ? kLanAddress : kLoopbackAddress);

        auto acceptor = std::make_shared<tcp::acceptor>(ex);
        auto port = bind_first_free(*acceptor, address, opts.first_port, opts.last_port);
        if (!port) {
            log(format_line("[bridge] no available port in {}..={}; bridge disabled", opts.first_port, opts.last_port));
            co_return;
        }

        tcp::endpoint endpoint(address, *port);
        error_code ec;
        write_port_file(opts.folder, *port, log);
        log(format_line("[bridge] listening on {} (lan_mode={})", endpoint, lan_mode));
        state->emit("bridge:listener-changed", {{"lan_mode", lan_mode}, {"port", *port}});

        // Accepts are polled without blocking; a restart signal cancels the wait for readiness.
        acceptor->non_blocking(true, ec);
        std::weak_ptr<tcp::acceptor> weak = acceptor;
        state->restart.set_waker([ex, weak] {
            asio::post(ex, [weak] {
                if (auto a = weak.lock()) {
                    error_code ignored;
                    a->cancel(ignored);
                }
            });
        });

        asio::steady_timer pause(ex);
        for (;;) {
            // When a restart and a connection are both ready, a coin decides which is seen first,
            // so a stream of connections cannot starve a restart nor the reverse.
            bool restart_first = common::random_below(2) == 0;
            if (restart_first && state->restart.try_take()) break;

            tcp::endpoint peer;
            tcp::socket socket(asio::make_strand(runtime));
            acceptor->accept(socket, peer, ec);
            if (!ec) {
                // Small relay messages must not wait for delayed acknowledgements.
                socket.set_option(tcp::no_delay(true), ec);
                start_connection(state, std::move(socket), peer, lan_mode);
                continue;
            }
            if (ec != asio::error::would_block && ec != asio::error::try_again) {
                log(format_line("[bridge] accept error: {}", ec.message()));
                // Errors such as running out of descriptors repeat at once; pause instead of spinning.
                pause.expires_after(std::chrono::milliseconds(50));
                co_await pause.async_wait(as_value(ec));
                continue;
            }
            if (!restart_first && state->restart.try_take()) break;
#ifdef _WIN32
            // Windows (IOCP): the wait is the accept itself (AcceptEx). A readiness wait on a
            // listening socket goes through Asio's select thread and is never woken under Wine.
            co_await acceptor->async_accept(socket, peer, as_value(ec));
            if (!ec) {
                socket.set_option(tcp::no_delay(true), ec);
                start_connection(state, std::move(socket), peer, lan_mode);
            } else if (ec != asio::error::operation_aborted) {
                log(format_line("[bridge] accept error: {}", ec.message()));
                pause.expires_after(std::chrono::milliseconds(50));
                co_await pause.async_wait(as_value(ec));
            }
#else
            co_await acceptor->async_wait(tcp::acceptor::wait_read, as_value(ec));
#endif
        }

        state->restart.set_waker(nullptr);
        log("[bridge] restart signal recibida");
        acceptor->close(ec);
        log("[bridge] listener cerrado, rebind en próxima iteración");
    }
}

}  // namespace zefra::bridge
