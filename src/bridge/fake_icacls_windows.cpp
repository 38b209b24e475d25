// Test stand-in for icacls: appends its arguments, one per line in UTF-8, and a blank line to
// the file named by ZEFRA_FAKE_ICACLS_LOG; writes ZEFRA_FAKE_ICACLS_STDERR (bytes as given,
// hexadecimal pairs) to its error output and exits with ZEFRA_FAKE_ICACLS_EXIT (default 0).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}
std::string utf8(const wchar_t* w) {
    int n = ::WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, w, -1, out.data(), n, nullptr, nullptr);
    return out;
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (std::string log = env("ZEFRA_FAKE_ICACLS_LOG"); !log.empty()) {
        if (FILE* f = std::fopen(log.c_str(), "ab")) {
            for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", utf8(argv[i]).c_str());
            std::fprintf(f, "\n");
            std::fclose(f);
        }
    }
    std::string hex = env("ZEFRA_FAKE_ICACLS_STDERR");
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) std::fputc(std::stoi(hex.substr(i, 2), nullptr, 16), stderr);
    std::string code = env("ZEFRA_FAKE_ICACLS_EXIT");
    return code.empty() ? 0 : std::atoi(code.c_str());
}
