#include "commands.h"

#include "state.h"
#include "commands/args.h"
#include "port.h"

namespace zefra::bridge {
namespace {

Json device_json(const PairedDevice& d) {
    return Json{{"token", d.token}, {"paired_at", d.paired_at}, {"label", d.label ? Json(*d.label) : Json(nullptr)}};
}

Json optional_json(const auto& value) { return value ? Json(*value) : Json(nullptr); }

}  // namespace

void register_bridge_commands(Dispatcher& dispatcher, const std::shared_ptr<BridgeState>& state) {
    dispatcher.add("bridge_send", [state](const Json& a) {
        auto msg = args::string(a, "msg");
        state->outbound->send(std::move(msg));
        return CommandResult::success(nullptr);
    });

    dispatcher.add("bridge_connected_count", [state](const Json&) {
        return CommandResult::success(state->connected.load());
    });

    dispatcher.add("bridge_get_pairing_info", [state](const Json&) {
        auto& pairing = state->pairing;
        Json devices = Json::array();
        for (const auto& d : pairing.devices()) devices.push_back(device_json(d));
        bool lan_mode = load_lan_mode(state->options.folder);
        auto pin = pairing.current_pin();  // clears an expired PIN
        auto remaining = pairing.pin_remaining_secs();
        return CommandResult::success(Json{{"lan_mode", lan_mode},
                                           {"pin", optional_json(pin)},
                                           {"pin_remaining_secs", optional_json(remaining)},
                                           {"paired_devices", std::move(devices)}});
    });

    dispatcher.add("bridge_request_lan_toggle_intent", [state](const Json&) {
        return CommandResult::success(state->intent.request(*state->options.clock));
    });

    dispatcher.add("bridge_set_lan_mode", [state](const Json& a) {
        bool enabled = args::boolean(a, "enabled");
        auto intent = args::string(a, "intentToken");
        if (auto refused = state->intent.check_and_consume(intent, *state->options.clock))
            return CommandResult::failure(*refused);
        if (auto error = save_bridge_config(state->options.folder, enabled)) return CommandResult::failure(*error);
        if (enabled) {
            if (!state->pairing.current_pin()) state->pairing.rotate_pin();
        } else {
            state->pairing.clear_pin();
        }
        state->restart.signal();  // the listener rebinds on the new address
        return CommandResult::success(nullptr);
    });

    dispatcher.add("bridge_rotate_pin", [state](const Json& a) {
        auto intent = args::string(a, "intentToken");
        if (auto refused = state->intent.check_and_consume(intent, *state->options.clock))
            return CommandResult::failure(*refused);
        if (!load_lan_mode(state->options.folder)) return CommandResult::failure("lan-disabled");
        return CommandResult::success(state->pairing.rotate_pin());
    });

    dispatcher.add("bridge_revoke_token", [state](const Json& a) {
        auto token = args::string(a, "token");
        // Removed first, then its open connections closed: a login racing with this sees one or the other.
        bool removed = state->pairing.revoke_device(token);
        if (removed) state->live.close_device(token);
        return CommandResult::success(removed);
    });
}

void register_disabled_bridge_commands(Dispatcher& dispatcher, const std::string& reason) {
    const std::string error = "bridge start: " + reason;
    auto refuse = [error] { return CommandResult::failure(error); };

    dispatcher.add("bridge_send", [](const Json& a) {
        (void)args::string(a, "msg");
        return CommandResult::success(nullptr);
    });
    dispatcher.add("bridge_connected_count", [](const Json&) { return CommandResult::success(0); });
    dispatcher.add("bridge_get_pairing_info", [refuse](const Json&) { return refuse(); });
    dispatcher.add("bridge_request_lan_toggle_intent", [refuse](const Json&) { return refuse(); });
    dispatcher.add("bridge_set_lan_mode", [refuse](const Json& a) {
        (void)args::boolean(a, "enabled");
        (void)args::string(a, "intentToken");
        return refuse();
    });
    dispatcher.add("bridge_rotate_pin", [refuse](const Json& a) {
        (void)args::string(a, "intentToken");
        return refuse();
    });
    dispatcher.add("bridge_revoke_token", [refuse](const Json& a) {
        (void)args::string(a, "token");
        return refuse();
    });
}

}  // namespace zefra::bridge
