// The host process: shell, command dispatcher, start-up hook, configuration, run.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "assets/asset_table.h"
#include "bridge/bridge.h"
#include "bridge/commands.h"
#include "commands/dispatcher.h"
#include "credentials/token_commands.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    auto shell = zefra::create_shell(argc, argv);

    zefra::Dispatcher dispatcher;
    zefra::credentials::register_token_commands(dispatcher, zefra::credentials::platform_store());
    shell->set_command_handler(&dispatcher);

    shell->set_startup_hook([&dispatcher](zefra::AppHandle& app) {
        // The bridge's own thread and runtime; the host runs on without it if it cannot start.
        try {
            auto bridge = zefra::bridge::start_bridge(app.events());
            zefra::bridge::register_bridge_commands(dispatcher, bridge);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "[bridge] failed to start: %s\n", e.what());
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
