#pragma once
// Coroutine Asio as Boost 1.74 (Debian 12) offers it. Include this header instead of Asio's
// coroutine headers: they need the include below first. Source files bring the names in with
// `using namespace zefra::common::asio_compat;`.
#include <utility>  // Boost 1.74 awaitable.hpp uses std::exchange without including it

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

namespace zefra::common::asio_compat {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// Completion token for co_await that leaves a failure in `ec` instead of throwing it.
inline auto as_value(error_code& ec) { return asio::redirect_error(asio::use_awaitable, ec); }

}  // namespace zefra::common::asio_compat
