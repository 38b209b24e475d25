// Whole-file writes on Windows: a temporary file beside the target, then MoveFileExW over it
// (an atomic replace on one volume). The loopback token's access is narrowed with icacls.
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "common/utf16_windows.h"
#include "common/windows_command_line.h"
#include "file_write.h"
#include "owner_acl_windows.h"

namespace zefra::bridge {
namespace {

std::error_code last_error() { return {static_cast<int>(::GetLastError()), std::system_category()}; }

std::error_code write_and_rename(const std::filesystem::path& path, std::string_view content) {
    static std::atomic<unsigned> counter{0};
    std::wstring tmp = path.wstring() + L".tmp." + std::to_wstring(::GetCurrentProcessId()) + L"." +
                       std::to_wstring(counter++);
    // CREATE_NEW: never write through a file someone else planted under the temporary name.
    HANDLE file = ::CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return last_error();
    std::error_code ec;
    while (!content.empty() && !ec) {
        DWORD chunk = content.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(content.size());
        DWORD written = 0;
        if (!::WriteFile(file, content.data(), chunk, &written, nullptr)) ec = last_error();
        content.remove_prefix(written);
    }
    if (!::CloseHandle(file) && !ec) ec = last_error();
    if (!ec && !::MoveFileExW(tmp.c_str(), path.wstring().c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        ec = last_error();
    if (ec) ::DeleteFileW(tmp.c_str());
    return ec;
}

bool valid_utf16(const std::wstring& text) { return common::utf16_to_utf8(text).has_value(); }

// Reads a pipe to its end on a thread of its own, so a chatty child never blocks on a full pipe.
class PipeReader {
public:
    explicit PipeReader(HANDLE pipe)
        : thread_([this, pipe] {
              char buffer[4096];
              DWORD n = 0;
              while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) text_.append(buffer, n);
              ::CloseHandle(pipe);
          }) {}
    std::string finish() {
        thread_.join();
        return std::move(text_);
    }

private:
    std::string text_;
    std::thread thread_;
};

}  // namespace

std::vector<std::wstring> owner_only_acl_arguments(const std::wstring& path, const std::wstring& user) {
    return {path, L"/inheritance:r", L"/grant:r", user + L":F"};
}

std::string utf8_lossy(const std::string& bytes) {
    std::string out;
    std::size_t i = 0;
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    while (i < bytes.size()) {
        unsigned char c = at(i);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool ok = len > 0 && i + len <= bytes.size();
        for (std::size_t k = 1; ok && k < len; ++k) ok = (at(i + k) & 0xC0) == 0x80;
        if (ok && len > 1) {
            // No overlong forms, no surrogates, nothing above U+10FFFF.
            unsigned cp = c & (0xFF >> (len + 1));
            for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (at(i + k) & 0x3F);
            static constexpr unsigned kMin[] = {0, 0, 0x80, 0x800, 0x10000};
            ok = cp >= kMin[len] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        }
        if (ok) {
            out.append(bytes, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

void restrict_to_user_with(const std::filesystem::path& path, const Log& log, const std::wstring& tool) {
    std::wstring user;
    DWORD size = ::GetEnvironmentVariableW(L"USERNAME", nullptr, 0);
    if (size > 1) {
        user.resize(size);
        DWORD n = ::GetEnvironmentVariableW(L"USERNAME", user.data(), size);
        user.resize(n < size ? n : 0);
    }
    if (user.empty() || !valid_utf16(user)) {
        log("[bridge] %USERNAME% vacío, no aplico ACL al token");
        return;
    }
    const std::wstring file = path.wstring();
    if (!valid_utf16(file)) {
        log("[bridge] path con bytes no-UTF8, no aplico ACL");
        return;
    }

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out_read = nullptr, out_write = nullptr, err_read = nullptr, err_write = nullptr;
    if (!::CreatePipe(&out_read, &out_write, &inherit, 0) || !::CreatePipe(&err_read, &err_write, &inherit, 0)) {
        log(format_line("[bridge] no pude ejecutar icacls: {}", common::windows_error_text(::GetLastError())));
        for (HANDLE h : {out_read, out_write, err_read, err_write})
            if (h) ::CloseHandle(h);
        return;
    }
    // Only the child's ends are inherited.
    ::SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = out_write;
    startup.hStdError = err_write;
    PROCESS_INFORMATION process{};
    std::wstring command = common::windows_command_line(tool, owner_only_acl_arguments(file, user));
    const BOOL started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                          nullptr, &startup, &process);
    const DWORD start_error = started ? 0 : ::GetLastError();
    ::CloseHandle(out_write);
    ::CloseHandle(err_write);
    PipeReader out(out_read);
    PipeReader err(err_read);
    if (!started) {
        out.finish();
        err.finish();
        log(format_line("[bridge] no pude ejecutar icacls: {}", common::windows_error_text(start_error)));
        return;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exit_code = 1;
    ::GetExitCodeProcess(process.hProcess, &exit_code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    out.finish();
    std::string error_output = err.finish();
    if (exit_code != 0) log(format_line("[bridge] icacls failed para token: {}", utf8_lossy(error_output)));
}

std::error_code replace_file(const std::filesystem::path& path, std::string_view content) {
    return write_and_rename(path, content);
}

std::error_code replace_private_file(const std::filesystem::path& path, std::string_view content) {
    return write_and_rename(path, content);
}

void restrict_new_private_file(const std::filesystem::path& path, const Log& log) {
    restrict_to_user_with(path, log, L"icacls");
}

// An existing token keeps its content and its access as they are.
void tighten_private_file(const std::filesystem::path&, const Log&) {}

}  // namespace zefra::bridge
