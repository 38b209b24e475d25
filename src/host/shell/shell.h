#pragma once
// The desktop shell: native windows with a web view, the asset scheme, and the command and
// event channel. One implementation per web view engine (Qt WebEngine here; WebView2 on
// Windows would be another) behind this interface.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "assets/asset_table.h"
#include "commands/dispatcher.h"
#include "events.h"
#include "shell/app_config.h"

namespace zefra {

// Handed to the start-up hook; lets other threads reach the windows.
class AppHandle {
public:
    virtual ~AppHandle() = default;
    virtual std::shared_ptr<EventSink> events() = 0;
};

class Shell {
public:
    virtual ~Shell() = default;
    // Every command the interface invokes goes to this dispatcher, on the main thread.
    virtual void set_command_handler(const Dispatcher* dispatcher) = 0;
    // Runs once on the main thread after the main window exists, before any page message.
    virtual void set_startup_hook(std::function<void(AppHandle&)> hook) = 0;
    // Runs the event loop until the last window closes. One copy runs per user and data folder:
    // when another is running on the same folder, hands over to it (it shows and activates its
    // main window) and returns at once without an error. Returns an error description when the
    // shell cannot be built or started.
    virtual std::optional<std::string> run(const AppConfig& config, const assets::AssetTable& assets) = 0;
};

// The shell of this platform. Must be called first in main: it creates the application.
std::unique_ptr<Shell> create_shell(int& argc, char** argv);

}  // namespace zefra
