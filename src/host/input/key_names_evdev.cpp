// Linux input key codes to names. X11 key codes are these plus 8 (key_names.h).
#include <linux/input-event-codes.h>

#include <array>
#include <utility>

#include "input/key_names.h"

namespace zefra::input {
namespace {

constexpr std::pair<unsigned, std::string_view> kNames[] = {
    {KEY_ESC, "Escape"},
    {KEY_1, "Digit1"}, {KEY_2, "Digit2"}, {KEY_3, "Digit3"}, {KEY_4, "Digit4"}, {KEY_5, "Digit5"},
    {KEY_6, "Digit6"}, {KEY_7, "Digit7"}, {KEY_8, "Digit8"}, {KEY_9, "Digit9"}, {KEY_0, "Digit0"},
    {KEY_MINUS, "Minus"}, {KEY_EQUAL, "Equal"}, {KEY_BACKSPACE, "Backspace"}, {KEY_TAB, "Tab"},
    {KEY_Q, "KeyQ"}, {KEY_W, "KeyW"}, {KEY_E, "KeyE"}, {KEY_R, "KeyR"}, {KEY_T, "KeyT"},
    {KEY_Y, "KeyY"}, {KEY_U, "KeyU"}, {KEY_I, "KeyI"}, {KEY_O, "KeyO"}, {KEY_P, "KeyP"},
    {KEY_LEFTBRACE, "BracketLeft"}, {KEY_RIGHTBRACE, "BracketRight"}, {KEY_ENTER, "Enter"},
    {KEY_LEFTCTRL, "ControlLeft"},
    {KEY_A, "KeyA"}, {KEY_S, "KeyS"}, {KEY_D, "KeyD"}, {KEY_F, "KeyF"}, {KEY_G, "KeyG"},
    {KEY_H, "KeyH"}, {KEY_J, "KeyJ"}, {KEY_K, "KeyK"}, {KEY_L, "KeyL"},
    {KEY_SEMICOLON, "Semicolon"}, {KEY_APOSTROPHE, "Quote"}, {KEY_GRAVE, "Backquote"},
    {KEY_LEFTSHIFT, "ShiftLeft"}, {KEY_BACKSLASH, "Backslash"},
    {KEY_Z, "KeyZ"}, {KEY_X, "KeyX"}, {KEY_C, "KeyC"}, {KEY_V, "KeyV"}, {KEY_B, "KeyB"},
    {KEY_N, "KeyN"}, {KEY_M, "KeyM"},
    {KEY_COMMA, "Comma"}, {KEY_DOT, "Period"}, {KEY_SLASH, "Slash"}, {KEY_RIGHTSHIFT, "ShiftRight"},
    {KEY_KPASTERISK, "NumpadMultiply"}, {KEY_LEFTALT, "AltLeft"}, {KEY_SPACE, "Space"},
    {KEY_CAPSLOCK, "CapsLock"},
    {KEY_F1, "F1"}, {KEY_F2, "F2"}, {KEY_F3, "F3"}, {KEY_F4, "F4"}, {KEY_F5, "F5"},
    {KEY_F6, "F6"}, {KEY_F7, "F7"}, {KEY_F8, "F8"}, {KEY_F9, "F9"}, {KEY_F10, "F10"},
    {KEY_NUMLOCK, "NumLock"}, {KEY_SCROLLLOCK, "ScrollLock"},
    {KEY_KP7, "Numpad7"}, {KEY_KP8, "Numpad8"}, {KEY_KP9, "Numpad9"}, {KEY_KPMINUS, "NumpadSubtract"},
    {KEY_KP4, "Numpad4"}, {KEY_KP5, "Numpad5"}, {KEY_KP6, "Numpad6"}, {KEY_KPPLUS, "NumpadAdd"},
    {KEY_KP1, "Numpad1"}, {KEY_KP2, "Numpad2"}, {KEY_KP3, "Numpad3"}, {KEY_KP0, "Numpad0"},
    {KEY_KPDOT, "NumpadDecimal"},
    // KEY_102ND, the extra key beside the left Shift of international keyboards, has no name.
    {KEY_F11, "F11"}, {KEY_F12, "F12"},
    {KEY_KPENTER, "NumpadEnter"}, {KEY_RIGHTCTRL, "ControlRight"}, {KEY_KPSLASH, "NumpadDivide"},
    {KEY_SYSRQ, "PrintScreen"}, {KEY_RIGHTALT, "AltRight"},
    {KEY_HOME, "Home"}, {KEY_UP, "ArrowUp"}, {KEY_PAGEUP, "PageUp"}, {KEY_LEFT, "ArrowLeft"},
    {KEY_RIGHT, "ArrowRight"}, {KEY_END, "End"}, {KEY_DOWN, "ArrowDown"}, {KEY_PAGEDOWN, "PageDown"},
    {KEY_INSERT, "Insert"}, {KEY_DELETE, "Delete"}, {KEY_PAUSE, "Pause"},
    {KEY_LEFTMETA, "MetaLeft"}, {KEY_RIGHTMETA, "MetaRight"},
};

constexpr unsigned kTableSize = KEY_RIGHTMETA + 1;

// Indexed by code: one load per key event.
constexpr auto kTable = [] {
    std::array<std::string_view, kTableSize> table{};
    for (const auto& [code, name] : kNames) {
        if (!table.at(code).empty()) throw "a code named twice";  // stops the build
        table.at(code) = name;
    }
    return table;
}();

}  // namespace

std::string_view key_name_from_evdev(unsigned code) { return code < kTableSize ? kTable[code] : std::string_view{}; }

}  // namespace zefra::input
