#include "input/key_names.h"

#include <array>

namespace zefra::input {

bool is_modifier(std::string_view name) {
    static constexpr std::array<std::string_view, 8> kModifiers = {
        "ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight", "AltLeft", "AltRight", "MetaLeft", "MetaRight"};
    for (std::string_view m : kModifiers)
        if (m == name) return true;
    return false;
}

std::optional<int> web_button_from_x11(unsigned button) {
    switch (button) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    default: break;
    }
    // X numbers extra buttons from 8 on; the web counts them from 3 ("back"), 4 ("forward").
    constexpr unsigned kFirstExtra = 8;
    constexpr unsigned kMaxButton = 255;
    if (button < kFirstExtra || button > kMaxButton) return std::nullopt;
    return static_cast<int>(button - kFirstExtra) + 3;
}

}  // namespace zefra::input
