#pragma once
// How long the desktop has gone without keyboard or pointer input, in any window, as the window
// system counts it. Only the time is read, never which keys or buttons. One platform file per
// system: idle_linux.cpp (X11's screen-saver extension), idle_windows.cpp (GetLastInputInfo).
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

namespace zefra::idle {

// Why the time cannot be read (no X display, an X server without the extension, …).
struct IdleFailure {
    std::string description;
};

using IdleReading = std::variant<std::uint64_t, IdleFailure>;

class IdleSource {
public:
    virtual ~IdleSource() = default;
    // Milliseconds since the last input anywhere on the desktop.
    virtual IdleReading idle_ms() = 0;
};

// The desktop's own counter on this platform.
std::unique_ptr<IdleSource> platform_idle_source();

}  // namespace zefra::idle
