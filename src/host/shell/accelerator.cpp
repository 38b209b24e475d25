#include "shell/accelerator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <vector>

namespace zefra {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Named keys: canonical name, other accepted spelling, X11 keysym.
struct NamedKey {
    std::string_view name;
    std::string_view alias;
    std::uint32_t keysym;
};
constexpr std::array<NamedKey, 17> kNamedKeys{{
    {"Space", "", 0x0020},
    {"Enter", "Return", 0xff0d},
    {"Tab", "", 0xff09},
    {"Backspace", "", 0xff08},
    {"Esc", "Escape", 0xff1b},
    {"Delete", "Del", 0xffff},
    {"Insert", "", 0xff63},
    {"Home", "", 0xff50},
    {"End", "", 0xff57},
    {"PageUp", "", 0xff55},
    {"PageDown", "", 0xff56},
    {"Up", "ArrowUp", 0xff52},
    {"Down", "ArrowDown", 0xff54},
    {"Left", "ArrowLeft", 0xff51},
    {"Right", "ArrowRight", 0xff53},
    {"Plus", "", 0x002b},
    {"Minus", "", 0x002d},
}};

// One UTF-8 encoded code point filling the whole text.
std::optional<char32_t> single_code_point(std::string_view s) {
    if (s.empty()) return std::nullopt;
    const auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || s.size() != len) return std::nullopt;
    char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (b & 0x3F);
    }
    return cp;
}

// Upper case for ASCII and Latin-1 letters; other characters stay as they are.
std::string upper_character(std::string_view s, char32_t cp) {
    if (cp < 0x80) return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(cp))));
    if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) {
        char32_t up = cp - 0x20;
        return {static_cast<char>(0xC0 | (up >> 6)), static_cast<char>(0x80 | (up & 0x3F))};
    }
    return std::string(s);
}

std::optional<std::string> canonical_key(std::string_view part) {
    const std::string l = lower(part);
    for (const auto& k : kNamedKeys)
        if (l == lower(k.name) || (!k.alias.empty() && l == lower(k.alias))) return std::string(k.name);
    if (l.size() >= 2 && l.size() <= 3 && l[0] == 'f' && std::isdigit(static_cast<unsigned char>(l[1]))) {
        int n = std::stoi(l.substr(1));
        if (n >= 1 && n <= 24 && std::to_string(n) == l.substr(1)) return "F" + std::to_string(n);
        return std::nullopt;
    }
    auto cp = single_code_point(part);
    if (!cp || *cp <= 0x20 || *cp == 0x7F || (*cp >= 0x80 && *cp < 0xA0)) return std::nullopt;
    return upper_character(part, *cp);
}

}  // namespace

std::optional<Accelerator> parse_accelerator(std::string_view text) {
    Accelerator a;
    bool have_key = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('+', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view part = text.substr(start, end - start);
        if (part.empty()) return std::nullopt;  // "Ctrl++" and trailing "+" included
        if (have_key) return std::nullopt;       // the key comes last
        const std::string l = lower(part);
        if (l == "commandorcontrol" || l == "cmdorctrl" || l == "control" || l == "ctrl") a.control = true;
        else if (l == "alt" || l == "option") a.alt = true;
        else if (l == "shift") a.shift = true;
        else if (l == "super" || l == "meta") a.super = true;
        else if (auto key = canonical_key(part)) {
            a.key = *key;
            have_key = true;
        } else {
            return std::nullopt;
        }
        start = end + 1;
    }
    if (!have_key) return std::nullopt;
    return a;
}

std::string canonical_accelerator(const Accelerator& a) {
    std::string out;
    for (auto [on, name] : {std::pair{a.control, "CommandOrControl"}, std::pair{a.alt, "Alt"},
                            std::pair{a.shift, "Shift"}, std::pair{a.super, "Super"}})
        if (on) out.append(name).append("+");
    return out + a.key;
}

std::optional<std::uint32_t> x11_keysym(const std::string& key) {
    for (const auto& k : kNamedKeys)
        if (key == k.name) return k.keysym;
    if (key.size() >= 2 && key[0] == 'F' && std::isdigit(static_cast<unsigned char>(key[1])))
        return 0xffbe + static_cast<std::uint32_t>(std::stoi(key.substr(1)) - 1);  // XK_F1 onwards
    auto cp = single_code_point(key);
    if (!cp) return std::nullopt;
    char32_t c = *cp;
    if (c < 0x80) return static_cast<std::uint32_t>(std::tolower(static_cast<int>(c)));
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) c += 0x20;  // Latin-1 keysyms are the lower-case code point
    if (c <= 0xFF) return static_cast<std::uint32_t>(c);
    return 0x01000000u + static_cast<std::uint32_t>(c);  // Unicode keysyms
}

}  // namespace zefra
