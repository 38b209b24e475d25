#pragma once
// Names of physical keys and numbers of mouse buttons, as the hook reports them: the web's
// physical key codes ("KeyA", "ShiftLeft") and its mouse button numbering. One table per system
// key code scheme; a key without a name is never reported.
#include <optional>
#include <string_view>

namespace zefra::input {

// The name of a Linux input (evdev) key code, or empty when the key has none. Evdev codes name
// physical keys whatever the keyboard layout.
std::string_view key_name_from_evdev(unsigned code);

// X servers on Linux (Xorg, Xvfb, Xwayland) number keys as evdev code + 8.
inline constexpr unsigned kX11KeycodeOffset = 8;
inline std::string_view key_name_from_x11_keycode(unsigned keycode) {
    return keycode < kX11KeycodeOffset ? std::string_view{} : key_name_from_evdev(keycode - kX11KeycodeOffset);
}

// The name of a Windows virtual-key code as a low-level keyboard hook sees it, or empty. The right
// Windows key (92) and the key beside the left Shift of international keyboards (226) have none,
// and the keypad's Enter shares 13 with Enter.
std::string_view key_name_from_windows_vk(unsigned vk);

// The eight modifier keys, which are reported whether registered or not.
bool is_modifier(std::string_view name);

// Web numbering of an X11 button: 0 for the primary, 1 middle, 2 right, extra buttons from 3 on.
// Buttons 4 to 7 are the wheel and horizontal scrolling and have no number.
std::optional<int> web_button_from_x11(unsigned button);

}  // namespace zefra::input
