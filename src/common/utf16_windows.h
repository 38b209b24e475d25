#pragma once
// UTF-8 <-> UTF-16 for the Windows calls, strict both ways: invalid input is an error, never a
// replacement character, so a secret or a path is never silently changed.
#include <optional>
#include <string>
#include <string_view>

namespace zefra::common {

std::optional<std::wstring> utf8_to_utf16(std::string_view utf8);
std::optional<std::string> utf16_to_utf8(std::wstring_view utf16);
// Lenient: invalid sequences become U+FFFD (for a tool's output in a log line).
std::string utf16_to_utf8_lossy(std::wstring_view utf16);

// The system's text for an error code (FormatMessageW), without the trailing line break,
// followed by " (os error N)".
std::string windows_error_text(unsigned long code);

}  // namespace zefra::common
