#include "startup.h"

#include <exception>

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
        return std::nullopt;
    }
    log(format_line("[bridge] failed to start: {}", reason));
    register_disabled_bridge_commands(dispatcher, reason);
    if (fatal) return reason;
    return std::nullopt;
}

}  // namespace zefra::bridge
