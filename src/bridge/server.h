#pragma once
// One task per accepted connection: WebSocket handshake, authentication, then the relay.
#include <memory>

#include <boost/asio/ip/tcp.hpp>

namespace zefra::bridge {

struct BridgeState;

// `socket` must be bound to a strand of its own; the task runs there. `lan_mode` is the mode
// of the listener that accepted it.
void start_connection(const std::shared_ptr<BridgeState>& state, boost::asio::ip::tcp::socket socket,
                      const boost::asio::ip::tcp::endpoint& peer, bool lan_mode);

}  // namespace zefra::bridge
