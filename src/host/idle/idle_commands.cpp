#include "idle/idle_commands.h"

namespace zefra::idle {

void register_idle_commands(Dispatcher& dispatcher, IdleSource& source) {
    dispatcher.add("system_idle_ms", [&source](const Json&) {
        auto reading = source.idle_ms();
        if (auto* failure = std::get_if<IdleFailure>(&reading)) return CommandResult::failure("system idle: " + failure->description);
        return CommandResult::success(std::get<std::uint64_t>(reading));
    });
}

}  // namespace zefra::idle
