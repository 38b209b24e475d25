#include "input/input_hook.h"

#include <thread>
#include <utility>

namespace zefra::input {

void start_input_hook(std::shared_ptr<EventSink> events, std::shared_ptr<const RegisteredKeys> registered) {
    // Detached: it blocks in the system's wait for input, and the process may end at any time.
    std::thread([handler = InputHandler(std::move(events), std::move(registered), stderr_log())]() mutable {
        run_input_hook(handler, stderr_log());
    }).detach();
}

}  // namespace zefra::input
