#pragma once
// What the Windows low-level hooks translate, as plain functions over the hooks' numbers.
#include <optional>

namespace zefra::input {

// For a low-level keyboard message: true for a press (key down, system key down with Alt),
// false for a release, nothing for any other message.
std::optional<bool> windows_key_pressed(unsigned message);

// For a low-level mouse message: the web number of the button and whether it went down. Left
// button, movement and the wheels have none. `mouse_data` is the hook's mouseData (its high word
// names the extra button).
struct WindowsButton {
    int button;
    bool pressed;
    bool operator==(const WindowsButton&) const = default;
};
std::optional<WindowsButton> windows_mouse_button(unsigned message, unsigned long mouse_data);

}  // namespace zefra::input
