#include "shell/window_options.h"

#include <cmath>

namespace zefra {

bool valid_window_label(const std::string& label) {
    if (label.empty() || label.size() > 64) return false;
    for (unsigned char c : label)
        if (!std::isalnum(c) && c != '-' && c != '_' && c != ':' && c != '/') return false;
    return true;
}

std::variant<WindowOptions, std::string> parse_window_options(const std::string& label, const common::OrderedJson& o) {
    if (!valid_window_label(label)) return "invalid window label `" + label + "`";
    if (!o.is_null() && !o.is_object()) return std::string("window options must be an object");
    WindowOptions w;
    w.label = label;
    if (o.is_null()) return w;
    std::string error;
    auto number = [&](const char* key, auto& target, double min) {
        if (!o.contains(key) || o[key].is_null() || !error.empty()) return;
        const auto& v = o[key];
        if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < min)
            error = std::string("invalid window option `") + key + "`";
        else
            target = v.get<double>();
    };
    auto flag = [&](const char* key, bool& target) {
        if (!o.contains(key) || !error.empty()) return;
        if (!o[key].is_boolean()) error = std::string("invalid window option `") + key + "`";
        else target = o[key].get<bool>();
    };
    auto text = [&](const char* key, std::string& target) {
        if (!o.contains(key) || !error.empty()) return;
        if (!o[key].is_string()) error = std::string("invalid window option `") + key + "`";
        else target = o[key].get<std::string>();
    };
    text("url", w.url);
    text("title", w.title);
    number("width", w.width, 1);
    number("height", w.height, 1);
    number("minWidth", w.min_width, 0);
    number("minHeight", w.min_height, 0);
    number("x", w.x, -1e6);
    number("y", w.y, -1e6);
    flag("resizable", w.resizable);
    flag("decorations", w.decorations);
    flag("transparent", w.transparent);
    flag("alwaysOnTop", w.always_on_top);
    flag("skipTaskbar", w.skip_taskbar);
    flag("focus", w.focus);
    flag("visible", w.visible);
    if (!error.empty()) return error;
    // Windows only ever show the program's own pages.
    if (w.url.find("://") != std::string::npos || w.url.starts_with("//"))
        return std::string("invalid window option `url`: only the program's own pages can be opened");
    return w;
}

}  // namespace zefra
