#pragma once
// A Windows command line from separate arguments, quoted so that CommandLineToArgvW and the C
// runtime split it back into exactly those arguments. Pure text: built and tested everywhere.
#include <string>
#include <vector>

namespace zefra::common {

template <class Char>
void append_windows_argument(std::basic_string<Char>& line, const std::basic_string<Char>& arg) {
    const Char specials[] = {Char(' '), Char('\t'), Char('\n'), Char('\v'), Char('"'), Char(0)};
    if (!arg.empty() && arg.find_first_of(specials) == std::basic_string<Char>::npos) {
        line += arg;
        return;
    }
    line += Char('"');
    std::size_t backslashes = 0;
    for (Char c : arg) {
        if (c == Char('\\')) {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows: then they and the quote are escaped.
        line.append(c == Char('"') ? backslashes * 2 + 1 : backslashes, Char('\\'));
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, Char('\\'));  // before the closing quote
    line += Char('"');
}

template <class Char>
std::basic_string<Char> windows_command_line(const std::basic_string<Char>& program,
                                             const std::vector<std::basic_string<Char>>& args) {
    std::basic_string<Char> line;
    append_windows_argument(line, program);
    for (const auto& a : args) {
        line += Char(' ');
        append_windows_argument(line, a);
    }
    return line;
}

}  // namespace zefra::common
