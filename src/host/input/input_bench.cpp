// Cost of the hook's handling of one input, from the system's key code or button number to the
// emitted event, beside an empty call. The sink counts events and drops them; the real sink's
// cross-thread post comes on top for reported inputs. Prints figures, asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "input/key_names.h"
#include "input/report.h"

namespace {

using zefra::Json;
using zefra::input::InputHandler;
using zefra::input::RegisteredKeys;

class CountingSink : public zefra::EventSink {
public:
    long events = 0;
    void emit_event(const std::string& /*name*/, const Json& payload) override { events += payload.size() > 0; }
};

[[gnu::noinline]] void empty_call(InputHandler& /*handler*/, unsigned /*code*/, bool /*pressed*/) {
    asm volatile("" ::: "memory");
}

[[gnu::noinline]] void on_key(InputHandler& handler, unsigned keycode, bool pressed) {
    handler.key(zefra::input::key_name_from_x11_keycode(keycode), pressed);
}

[[gnu::noinline]] void on_button(InputHandler& handler, unsigned button, bool pressed) {
    handler.mouse(zefra::input::web_button_from_x11(button), pressed);
}

template <class Call>
double ns_per_input(Call call, InputHandler& handler, unsigned code) {
    constexpr int kRounds = 5;
    constexpr int kInputs = 1'000'000;
    double best = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kInputs; ++i) call(handler, code, (i & 1) == 0);
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / kInputs);
    }
    return best;
}

}  // namespace

int main() {
    auto sink = std::make_shared<CountingSink>();
    auto keys = std::make_shared<RegisteredKeys>();
    // A typical registration: push-to-talk and a few whisper keys.
    keys->replace({"Backquote", "KeyV", "KeyB", "F13", "Numpad1"});
    InputHandler handler(sink, keys, [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });

    struct Row {
        const char* what;
        double ns;
    };
    const Row rows[] = {
        {"baseline (empty call)", ns_per_input(empty_call, handler, 0)},
        {"unregistered key (KeyA)", ns_per_input(on_key, handler, 38)},
        {"key without a name", ns_per_input(on_key, handler, 94)},
        {"registered key (KeyV)", ns_per_input(on_key, handler, 55)},
        {"modifier (ShiftLeft)", ns_per_input(on_key, handler, 50)},
        {"mouse button (back)", ns_per_input(on_button, handler, 8)},
        {"mouse wheel", ns_per_input(on_button, handler, 4)},
    };
    std::printf("input hook handling, best of 5 runs of 1,000,000 inputs (events emitted: %ld)\n", sink->events);
    for (const auto& r : rows) std::printf("  %-26s %7.1f ns/input\n", r.what, r.ns);
    return 0;
}
