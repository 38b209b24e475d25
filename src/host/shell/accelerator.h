#pragma once
// System-wide shortcut texts as the interface writes them ("CommandOrControl+Shift+O"): parsed
// into modifiers and one key, written back in one canonical spelling, and mapped onto X11 keysyms.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zefra {

struct Accelerator {
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool super = false;
    // "A".."Z", "0".."9", "F1".."F24", a named key ("Space", "Up", "Esc", …) or one other
    // character, upper case where it has one.
    std::string key;

    bool operator==(const Accelerator&) const = default;
};

// Modifiers in any order and spelling ("CommandOrControl", "CmdOrCtrl", "Ctrl", "Alt", "Shift",
// "Super", "Meta"; any case), then exactly one key. Nothing for an empty part, a missing or second
// key, or a key name that is not known.
std::optional<Accelerator> parse_accelerator(std::string_view text);

// "CommandOrControl+Alt+Shift+Super+Key", with only the modifiers that are set.
std::string canonical_accelerator(const Accelerator& accelerator);

// The keysym that the key produces without Shift (lower case for letters); nothing when X11 has
// none for it.
std::optional<std::uint32_t> x11_keysym(const std::string& key);

}  // namespace zefra
