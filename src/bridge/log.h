#pragma once
// Diagnostics: single "[bridge] …" lines. Tests capture them; the host writes them to stderr.
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

#include "common/stderr_log.h"

namespace zefra::bridge {

using Log = std::function<void(const std::string& line)>;

using common::stderr_log;

namespace detail {
inline void format_into(std::ostringstream& out, std::string_view pattern) { out << pattern; }

template <class First, class... Rest>
void format_into(std::ostringstream& out, std::string_view pattern, const First& first, const Rest&... rest) {
    auto hole = pattern.find("{}");
    if (hole == std::string_view::npos) {
        out << pattern;
        return;
    }
    out << pattern.substr(0, hole) << first;
    format_into(out, pattern.substr(hole + 2), rest...);
}
}  // namespace detail

// "{}" holes filled in order; bools print as true/false.
template <class... Args>
std::string format_line(std::string_view pattern, const Args&... args) {
    std::ostringstream out;
    out << std::boolalpha;
    detail::format_into(out, pattern, args...);
    return out.str();
}

}  // namespace zefra::bridge
