#pragma once
// Routes the interface's command calls to their handlers by exact, case-sensitive name.
// Not thread-safe by design: the shell calls it on its main thread, one call at a time.
#include <map>
#include <string>

#include "commands/command.h"

namespace zefra {

class Dispatcher {
public:
    // Registering a name twice is a programming error and throws std::logic_error.
    void add(const std::string& name, CommandHandler handler);
    bool has(const std::string& name) const;

    // "command <name> not found" for unknown names; "invalid args `<key>` for command
    // `<name>`: <description>" when argument decoding fails inside the handler.
    CommandResult invoke(const std::string& name, const Json& args) const;

private:
    std::map<std::string, CommandHandler, std::less<>> handlers_;
};

}  // namespace zefra
