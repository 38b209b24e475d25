#pragma once
// "system_idle_ms" (no arguments) answers the milliseconds since the last keyboard or pointer
// input anywhere on the desktop, so that playing in another window keeps the user from turning
// away; it fails with "system idle: " and the reason where the system cannot tell (a Wayland
// session without X, an X server without the screen-saver extension).
#include "commands/dispatcher.h"
#include "idle/idle_source.h"

namespace zefra::idle {

// `source` must outlive the dispatcher's use of the command.
void register_idle_commands(Dispatcher& dispatcher, IdleSource& source);

}  // namespace zefra::idle
