/*
 * Keeps the handlers in a map by name and runs the one asked for. Unknown names and InvalidArgs
 * become failure results; other exceptions from a handler pass through to the caller.
 */
#include "commands/dispatcher.h"

#include <stdexcept>

namespace zefra {

void Dispatcher::add(const std::string& name, CommandHandler handler) {
    // On a duplicate, emplace leaves the first handler in place.
    if (!handlers_.emplace(name, std::move(handler)).second)
        throw std::logic_error("command registered twice: " + name);
}

bool Dispatcher::has(const std::string& name) const { return handlers_.contains(name); }

CommandResult Dispatcher::invoke(const std::string& name, const Json& args) const {
    auto it = handlers_.find(name);
    if (it == handlers_.end()) return CommandResult::failure("command " + name + " not found");
    try {
        return it->second(args);
    } catch (const InvalidArgs& bad) {
        return CommandResult::failure("invalid args `" + bad.key + "` for command `" + name + "`: " + bad.description);
    }
}

}  // namespace zefra
