// The host process: shell, command dispatcher, start-up hook, configuration, run.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "assets/asset_table.h"
#include "bridge/bridge.h"
#include "bridge/startup.h"
#include "commands/dispatcher.h"
#include "credentials/token_commands.h"
#include "idle/idle_commands.h"
#include "input/input_commands.h"
#include "input/input_hook.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    auto shell = zefra::create_shell(argc, argv);

    // Shared with the input hook thread, which outlives main's scope.
    auto registered_keys = std::make_shared<zefra::input::RegisteredKeys>();

    zefra::Dispatcher dispatcher;
    zefra::credentials::register_token_commands(dispatcher, zefra::credentials::platform_store());
    zefra::input::register_input_commands(dispatcher, *registered_keys);
    auto idle_source = zefra::idle::platform_idle_source();
    zefra::idle::register_idle_commands(dispatcher, *idle_source);
    shell->set_command_handler(&dispatcher);

    shell->set_startup_hook([&dispatcher, registered_keys](zefra::AppHandle& app) {
        // The bridge's own thread and runtime. If it cannot start, the host runs on and the bridge
        // commands answer as a bridge that is off; a bridge thread that cannot be created is fatal.
        auto events = app.events();
        auto fatal = zefra::bridge::start_bridge_with_commands(
            dispatcher, [&events] { return zefra::bridge::start_bridge(events); }, zefra::bridge::stderr_log());
        if (fatal) std::_Exit(EXIT_FAILURE);  // the error is on stderr; the windows cannot be torn down cleanly here

        // The hook thread reports failures itself and leaves the host running; only a thread
        // that cannot be created is fatal.
        try {
            zefra::input::start_input_hook(events, registered_keys);
        } catch (const std::system_error& e) {
            std::fprintf(stderr, "[zefra] cannot start the input hook thread: %s\n", e.what());
            std::_Exit(EXIT_FAILURE);
        }
    });

    const auto& assets = zefra::assets::packed_assets();
    auto config = zefra::make_app_config({assets.inline_script_hashes.begin(), assets.inline_script_hashes.end()});

    if (auto error = shell->run(config, assets)) {
        std::fprintf(stderr, "error while running application: %s\n", error->c_str());
        return 1;
    }
    return 0;
}
