#pragma once
// Options for a window created through the shell, as the interface sends them.
#include <optional>
#include <string>
#include <variant>

#include "common/json.h"

namespace zefra {

struct WindowOptions {
    std::string label;
    std::string url = "index.html";  // a stored asset path
    std::string title;
    double width = 800;
    double height = 600;
    std::optional<double> min_width, min_height;
    std::optional<double> x, y;  // unset: the window system places it
    bool resizable = true;
    bool decorations = true;
    bool transparent = false;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool focus = true;
    bool visible = true;
};

// Reads camelCase options ("minWidth", "alwaysOnTop", "skipTaskbar", …); unknown keys are
// ignored, wrongly typed ones refused with a message naming the key.
std::variant<WindowOptions, std::string> parse_window_options(const std::string& label, const common::OrderedJson& options);

// A window label: 1 to 64 characters of [A-Za-z0-9_-:/].
bool valid_window_label(const std::string& label);

}  // namespace zefra
