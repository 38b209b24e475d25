#include "input/key_names.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>

namespace zefra::input {
namespace {

// Every name a key can have, spelled out independently of the tables under test.
std::set<std::string> all_names() {
    std::set<std::string> names = {
        "AltLeft", "AltRight", "Backspace", "CapsLock", "ControlLeft", "ControlRight", "Delete", "ArrowDown",
        "End", "Escape", "Home", "ArrowLeft", "MetaLeft", "MetaRight", "PageDown", "PageUp", "Enter",
        "ArrowRight", "ShiftLeft", "ShiftRight", "Space", "Tab", "ArrowUp", "PrintScreen", "ScrollLock",
        "Pause", "NumLock", "Backquote", "Minus", "Equal", "BracketLeft", "BracketRight", "Semicolon", "Quote",
        "Backslash", "Comma", "Period", "Slash", "Insert", "NumpadEnter", "NumpadSubtract", "NumpadAdd",
        "NumpadMultiply", "NumpadDivide", "NumpadDecimal"};
    for (int i = 1; i <= 12; ++i) names.insert("F" + std::to_string(i));
    for (int i = 0; i <= 9; ++i) {
        names.insert("Digit" + std::to_string(i));
        names.insert("Numpad" + std::to_string(i));
    }
    for (char c = 'A'; c <= 'Z'; ++c) names.insert(std::string("Key") + c);
    return names;
}

// Name -> how many codes give it, over a whole code range.
template <class Lookup>
std::map<std::string, int> names_over(unsigned first, unsigned last, Lookup lookup) {
    std::map<std::string, int> seen;
    for (unsigned code = first; code <= last; ++code) {
        auto name = lookup(code);
        if (!name.empty()) ++seen[std::string(name)];
    }
    return seen;
}

std::set<std::string> keys_of(const std::map<std::string, int>& m) {
    std::set<std::string> out;
    for (const auto& [name, count] : m) out.insert(name);
    return out;
}

struct Case {
    unsigned code;
    const char* name;  // "" for a key without a name
};

TEST(X11KeyNames, PhysicalKeysByKeycode) {
    // X key codes of a Linux X server (evdev + 8), as xmodmap -pke lists them.
    const Case cases[] = {
        {38, "KeyA"}, {55, "KeyV"}, {56, "KeyB"}, {52, "KeyZ"}, {24, "KeyQ"},
        {10, "Digit1"}, {19, "Digit0"}, {49, "Backquote"}, {20, "Minus"}, {21, "Equal"},
        {67, "F1"}, {76, "F10"}, {95, "F11"}, {96, "F12"},
        {36, "Enter"}, {104, "NumpadEnter"}, {90, "Numpad0"}, {79, "Numpad7"}, {91, "NumpadDecimal"},
        {106, "NumpadDivide"}, {63, "NumpadMultiply"}, {82, "NumpadSubtract"}, {86, "NumpadAdd"},
        {50, "ShiftLeft"}, {62, "ShiftRight"}, {37, "ControlLeft"}, {105, "ControlRight"},
        {64, "AltLeft"}, {108, "AltRight"}, {133, "MetaLeft"}, {134, "MetaRight"},
        {9, "Escape"}, {22, "Backspace"}, {23, "Tab"}, {65, "Space"}, {66, "CapsLock"},
        {77, "NumLock"}, {78, "ScrollLock"}, {107, "PrintScreen"}, {127, "Pause"},
        {110, "Home"}, {115, "End"}, {112, "PageUp"}, {117, "PageDown"}, {118, "Insert"}, {119, "Delete"},
        {111, "ArrowUp"}, {113, "ArrowLeft"}, {114, "ArrowRight"}, {116, "ArrowDown"},
        {34, "BracketLeft"}, {35, "BracketRight"}, {47, "Semicolon"}, {48, "Quote"}, {51, "Backslash"},
        {59, "Comma"}, {60, "Period"}, {61, "Slash"},
        // without a name: the international key beside the left Shift, Menu, the codes below 8,
        // the highest code
        {94, ""}, {135, ""}, {0, ""}, {7, ""}, {255, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(key_name_from_x11_keycode(c.code), c.name) << "keycode " << c.code;
}

TEST(X11KeyNames, EveryNameFromExactlyOneKeycode) {
    auto seen = names_over(0, 255, key_name_from_x11_keycode);
    EXPECT_EQ(keys_of(seen), all_names());
    for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << name;
    EXPECT_EQ(key_name_from_evdev(1u << 20), "");
}

TEST(WindowsKeyNames, VirtualKeyCodes) {
    const Case cases[] = {
        {65, "KeyA"}, {90, "KeyZ"}, {48, "Digit0"}, {57, "Digit9"}, {112, "F1"}, {123, "F12"},
        {13, "Enter"}, {96, "Numpad0"}, {105, "Numpad9"}, {110, "NumpadDecimal"}, {106, "NumpadMultiply"},
        {160, "ShiftLeft"}, {161, "ShiftRight"}, {162, "ControlLeft"}, {163, "ControlRight"},
        {164, "AltLeft"}, {165, "AltRight"}, {91, "MetaLeft"}, {192, "Backquote"}, {44, "PrintScreen"},
        // the right Windows key, the international key, the side-neutral Shift, out of range
        {92, ""}, {226, ""}, {16, ""}, {0, ""}, {256, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(key_name_from_windows_vk(c.code), c.name) << "vk " << c.code;
}

TEST(WindowsKeyNames, EveryNameButMetaRightAndNumpadEnterFromExactlyOneCode) {
    auto expected = all_names();
    expected.erase("MetaRight");
    expected.erase("NumpadEnter");
    auto seen = names_over(0, 511, key_name_from_windows_vk);
    EXPECT_EQ(keys_of(seen), expected);
    for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << name;
}

TEST(KeyNames, ModifiersAreTheEightSidedModifierKeys) {
    std::set<std::string> modifiers;
    for (const auto& name : all_names())
        if (is_modifier(name)) modifiers.insert(name);
    EXPECT_EQ(modifiers, (std::set<std::string>{"AltLeft", "AltRight", "ControlLeft", "ControlRight", "ShiftLeft",
                                                "ShiftRight", "MetaLeft", "MetaRight"}));
    for (const char* other : {"", "Shift", "shiftleft", "ShiftLeft ", "CapsLock"}) EXPECT_FALSE(is_modifier(other)) << other;
}

TEST(X11MouseButtons, WebNumbering) {
    const std::pair<unsigned, std::optional<int>> cases[] = {
        {1, 0}, {2, 1}, {3, 2},                                              // left, middle, right
        {4, std::nullopt}, {5, std::nullopt}, {6, std::nullopt}, {7, std::nullopt},  // wheel
        {8, 3}, {9, 4}, {10, 5}, {13, 8}, {255, 250},                         // back, forward, further
        {0, std::nullopt}, {256, std::nullopt},
    };
    for (const auto& [button, web] : cases) EXPECT_EQ(web_button_from_x11(button), web) << "button " << button;
}

}  // namespace
}  // namespace zefra::input
