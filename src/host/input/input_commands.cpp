#include "input/input_commands.h"

#include "commands/args.h"

namespace zefra::input {

void register_input_commands(Dispatcher& dispatcher, RegisteredKeys& keys) {
    dispatcher.add("register_global_keys", [&keys](const Json& a) {
        keys.replace(args::string_list(a, "codes"));
        return CommandResult::success();
    });
    dispatcher.add("unregister_all_global_keys", [&keys](const Json&) {
        keys.clear();
        return CommandResult::success();
    });
}

}  // namespace zefra::input
