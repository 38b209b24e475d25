#include "common/utf16_windows.h"

#include <windows.h>

namespace zefra::common {

std::optional<std::wstring> utf8_to_utf16(std::string_view utf8) {
    if (utf8.empty()) return std::wstring{};
    const int size = static_cast<int>(utf8.size());
    int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (n <= 0) return std::nullopt;
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, out.data(), n) != n)
        return std::nullopt;
    return out;
}

namespace {
std::optional<std::string> to_utf8(std::wstring_view utf16, DWORD flags) {
    if (utf16.empty()) return std::string{};
    const int size = static_cast<int>(utf16.size());
    int n = ::WideCharToMultiByte(CP_UTF8, flags, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::nullopt;
    std::string out(static_cast<std::size_t>(n), '\0');
    if (::WideCharToMultiByte(CP_UTF8, flags, utf16.data(), size, out.data(), n, nullptr, nullptr) != n)
        return std::nullopt;
    return out;
}
}  // namespace

std::optional<std::string> utf16_to_utf8(std::wstring_view utf16) {
    // WideCharToMultiByte's own check is not trusted everywhere: look for lone surrogates first.
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const wchar_t c = utf16[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= utf16.size() || utf16[i + 1] < 0xDC00 || utf16[i + 1] > 0xDFFF) return std::nullopt;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return std::nullopt;
        }
    }
    return to_utf8(utf16, WC_ERR_INVALID_CHARS);
}

std::string utf16_to_utf8_lossy(std::wstring_view utf16) { return to_utf8(utf16, 0).value_or(std::string{}); }

std::string windows_error_text(unsigned long code) {
    wchar_t* buffer = nullptr;
    DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                               nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring{};
    if (buffer) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    std::string out = utf16_to_utf8_lossy(text);
    if (out.empty()) out = "system error";
    return out + " (os error " + std::to_string(code) + ")";
}

}  // namespace zefra::common
