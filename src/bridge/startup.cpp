#include "startup.h"

#include <exception>

#include "addresses.h"
#include "bridge.h"
#include "commands.h"

namespace zefra::bridge {

std::optional<std::string> start_bridge_with_commands(Dispatcher& dispatcher, const BridgeStarter& start,
                                                      const Log& log) {
    std::shared_ptr<BridgeState> state;
    std::string reason = "no bridge state";
    bool fatal = false;
    try {
        state = start();
    } catch (const BridgeThreadError& e) {
        reason = e.what();
        fatal = true;
    } catch (const std::exception& e) {
        reason = e.what();
    }
    if (state) {
        register_bridge_commands(dispatcher, state);
        register_address_commands(dispatcher, platform_addresses,
                                  [folder = state->options.folder.string()] { return read_port_file(folder); });
        return std::nullopt;
    }
    log(format_line("[bridge] failed to start: {}", reason));
    register_disabled_bridge_commands(dispatcher, reason);
    // The addresses still help read the machine; no port, as nothing listens.
    register_address_commands(dispatcher, platform_addresses, [] { return std::optional<std::uint16_t>(); });
    if (fatal) return reason;
    return std::nullopt;
}

}  // namespace zefra::bridge
