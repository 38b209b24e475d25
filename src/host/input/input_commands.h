#pragma once
// "register_global_keys" {codes: [names]} replaces the registered key names; and
// "unregister_all_global_keys" empties them. Both resolve null, also on a poisoned set.
#include "commands/dispatcher.h"
#include "input/registered_keys.h"

namespace zefra::input {

// `keys` must outlive the dispatcher's use of the commands.
void register_input_commands(Dispatcher& dispatcher, RegisteredKeys& keys);

}  // namespace zefra::input
