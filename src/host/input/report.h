#pragma once
// What the hook reports for one press or release, and the handler that the platform's hook
// calls for every input. Nothing here blocks besides the registered set's brief look-up.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/stderr_log.h"
#include "events.h"
#include "input/registered_keys.h"

namespace zefra::input {

inline constexpr const char* kKeyEvent = "global-key";
inline constexpr const char* kMouseEvent = "global-mouse";

struct KeyReport {
    std::string_view code;
    bool pressed;
    bool operator==(const KeyReport&) const = default;
};

struct MouseReport {
    int button;
    bool pressed;
    bool operator==(const MouseReport&) const = default;
};

// A named key is reported if it is a modifier, or if it is registered (one look-up under the
// set's lock). `name` is empty for a key without a name, which is never reported. Repeated
// presses of a held key are reported like any other press.
std::optional<KeyReport> report_key(std::string_view name, bool pressed, const RegisteredKeys& registered);

// `button` in web numbering; the primary button (0) and inputs without a number (wheel) are
// never reported, every other button always.
std::optional<MouseReport> report_mouse(std::optional<int> button, bool pressed);

// One report per transition. X servers deliver a raw release of a key that is already up (a
// synthetic release of a modifier, for one), so a release is dropped when the last report of that
// key or button was its release. Presses always pass: a held key's repeats are the interface's to
// discard. A first release passes too, for a key held down before the hook started.
class Transitions {
public:
    bool key(std::string_view name, bool pressed);
    bool button(int button, bool pressed);

private:
    // Reported keys and buttons whose last report was a release: a few names, short enough for
    // the string's own buffer, so a look-up allocates nothing.
    std::vector<std::string> released_keys_;
    std::vector<int> released_buttons_;
};

Json payload(const KeyReport& report);
Json payload(const MouseReport& report);

using Log = std::function<void(const std::string& line)>;

using common::stderr_log;

// Called by one hook thread only.
class InputHandler {
public:
    InputHandler(std::shared_ptr<EventSink> events, std::shared_ptr<const RegisteredKeys> registered, Log log);

    // Never throw: a failure drops this one input with a line in the log.
    void key(std::string_view name, bool pressed) noexcept;
    void mouse(std::optional<int> button, bool pressed) noexcept;

private:
    template <class Handle>
    void guarded(Handle&& handle) noexcept;

    std::shared_ptr<EventSink> events_;
    std::shared_ptr<const RegisteredKeys> registered_;
    Log log_;
    Transitions transitions_;
};

}  // namespace zefra::input
