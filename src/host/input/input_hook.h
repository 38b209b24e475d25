#pragma once
// The system-wide, observe-only keyboard and mouse hook. One platform file per system
// (input_hook_linux.cpp: XInput 2 raw events; input_hook_windows.cpp: low-level hooks) implements
// run_input_hook.
#include <memory>

#include "events.h"
#include "input/registered_keys.h"
#include "input/report.h"

namespace zefra::input {

// Watches every key and button of the desktop on the calling thread, handing each press and
// release to `handler`, and never returns while it works. Returns only when the hook cannot be
// installed, after logging "[zefra] low-level hook failed: " and why.
void run_input_hook(InputHandler& handler, const Log& log);

// Runs the hook on a thread of its own until the process ends; the thread is never joined. The
// thread shares `registered` and `events`, so both stay alive as long as it does. Throws
// std::system_error when the thread cannot be created.
void start_input_hook(std::shared_ptr<EventSink> events, std::shared_ptr<const RegisteredKeys> registered);

}  // namespace zefra::input
