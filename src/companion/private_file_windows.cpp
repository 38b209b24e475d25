// Private files on Windows: the owner is the user this program runs as, and no access entry lets
// anyone else change the content or the access itself. Like the POSIX check, reading by others is
// not refused: what matters is that no one else can have written the file.
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <atomic>
#include <optional>
#include <vector>

#include "common/utf16_windows.h"
#include "private_file.h"
#include "private_file_windows.h"

namespace zefra::companion {
namespace {

// Rights that change the content, or let their holder grant that to itself.
constexpr ACCESS_MASK kWriteRights =
    FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { close(); }
    bool close() {
        const bool ok = !valid() || ::CloseHandle(handle_);
        handle_ = nullptr;
        return ok;
    }
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// Memory the security functions hand out with LocalAlloc.
template <typename T>
class Local {
public:
    Local() = default;
    Local(const Local&) = delete;
    Local& operator=(const Local&) = delete;
    ~Local() {
        if (ptr_) ::LocalFree(ptr_);
    }
    T* get() const { return ptr_; }
    T** out() { return &ptr_; }

private:
    T* ptr_ = nullptr;
};

std::string utf8(const std::filesystem::path& path) { return common::utf16_to_utf8_lossy(path.wstring()); }

std::string error_text(DWORD code) { return common::windows_error_text(code); }

// The user of this process's token, as a copied SID.
std::optional<std::vector<BYTE>> current_user_sid() {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return std::nullopt;
    Handle token(raw);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return std::nullopt;
    std::vector<BYTE> info(size);
    if (!::GetTokenInformation(token.get(), TokenUser, info.data(), size, &size)) return std::nullopt;
    PSID sid = reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid;
    std::vector<BYTE> copy(::GetLengthSid(sid));
    if (!::CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid)) return std::nullopt;
    return copy;
}

bool is_well_known(PSID sid, WELL_KNOWN_SID_TYPE type) { return ::IsWellKnownSid(sid, type) != FALSE; }

// "NAME (S-1-…)" or just the SID when it has no name here.
std::string describe(PSID sid) {
    std::string text;
    Local<wchar_t> sid_string;
    if (::ConvertSidToStringSidW(sid, sid_string.out())) text = common::utf16_to_utf8_lossy(sid_string.get());
    wchar_t name[256];
    wchar_t domain[256];
    DWORD name_size = 256;
    DWORD domain_size = 256;
    SID_NAME_USE use;
    if (::LookupAccountSidW(nullptr, sid, name, &name_size, domain, &domain_size, &use) && name_size > 0)
        return common::utf16_to_utf8_lossy(name) + " (" + text + ")";
    return text.empty() ? "an unknown account" : text;
}

// The owner and the access list of an open file.
std::optional<std::string> unsafe_access(HANDLE file, PSID user) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    Local<void> descriptor;
    const DWORD error = ::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                          &owner, nullptr, &dacl, nullptr, descriptor.out());
    if (error != ERROR_SUCCESS) return "its access cannot be read: " + error_text(error);
    return write_access_problem(owner, dacl, user);
}

}  // namespace

std::optional<std::string> write_access_problem(PSID owner, PACL dacl, PSID user) {
    if (!owner || !::EqualSid(owner, user))
        return "owned by " + (owner ? describe(owner) : std::string("no one")) + ", not by this user (" +
               describe(user) + ")";
    if (!dacl) return "writable by everyone (it has no access list)";

    ACL_SIZE_INFORMATION size{};
    if (!::GetAclInformation(dacl, &size, sizeof size, AclSizeInformation))
        return "its access list cannot be read: " + error_text(::GetLastError());
    for (DWORD i = 0; i < size.AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(dacl, i, &ace)) return "its access list cannot be read: " + error_text(::GetLastError());
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;  // only for children of a folder
        if (header->AceType == ACCESS_DENIED_ACE_TYPE || header->AceType == ACCESS_DENIED_CALLBACK_ACE_TYPE)
            continue;  // a denial only takes away
        // Allowed and allowed-callback entries share this layout; anything else is not understood
        // here and therefore not trusted.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE)
            return "its access list has an entry of type " + std::to_string(header->AceType) + " that is not checked";
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        if ((allowed->Mask & kWriteRights) == 0) continue;
        PSID sid = &allowed->SidStart;
        // The system and the administrators can take any file anyway, like root on POSIX.
        if (::EqualSid(sid, user) || is_well_known(sid, WinLocalSystemSid) ||
            is_well_known(sid, WinBuiltinAdministratorsSid))
            continue;
        return "writable by " + describe(sid);
    }
    return std::nullopt;
}

std::variant<std::string, FileRefused> read_private_file(const std::filesystem::path& path) {
    const std::string name = utf8(path);
    // A link or junction is opened itself rather than followed, and then refused. Writers are shut
    // out while the file is open, so the content read is the content checked.
    Handle file(::CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) return FileRefused{true, "cannot open " + name + ": " + error_text(::GetLastError())};
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file.get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return FileRefused{false, "refusing " + name + ": not a regular file"};
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return FileRefused{false, "refusing " + name + ": it is a symbolic link or another reparse point"};
    auto user = current_user_sid();
    if (!user) return FileRefused{false, "cannot check " + name + ": this user's account is unknown"};
    if (auto unsafe = unsafe_access(file.get(), user->data()))
        return FileRefused{false, "refusing " + name + ": " + *unsafe};

    std::string content;
    char buffer[4096];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr))
            return FileRefused{false, "cannot read " + name + ": " + error_text(::GetLastError())};
        if (n == 0) break;
        content.append(buffer, n);
        if (content.size() > std::size_t{64} * 1024) return FileRefused{false, "refusing " + name + ": too large"};
    }
    return content;
}

std::optional<std::string> write_private_file(const std::filesystem::path& path, std::string_view content) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return "cannot create " + utf8(path.parent_path()) + ": " + ec.message();
    auto user = current_user_sid();
    if (!user) return "cannot write " + utf8(path) + ": this user's account is unknown";

    // Owned by this user, full access for this user alone, nothing inherited from the folder: the
    // file is private from its first byte, and the rename keeps that.
    EXPLICIT_ACCESS_W entry{};
    entry.grfAccessPermissions = FILE_ALL_ACCESS;
    entry.grfAccessMode = SET_ACCESS;
    entry.grfInheritance = NO_INHERITANCE;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entry.Trustee.TrusteeType = TRUSTEE_IS_USER;
    entry.Trustee.ptstrName = reinterpret_cast<LPWSTR>(user->data());
    Local<ACL> acl;
    if (DWORD error = ::SetEntriesInAclW(1, &entry, nullptr, acl.out()); error != ERROR_SUCCESS)
        return "cannot write " + utf8(path) + ": " + error_text(error);
    SECURITY_DESCRIPTOR descriptor;
    if (!::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorOwner(&descriptor, user->data(), FALSE) ||
        !::SetSecurityDescriptorDacl(&descriptor, TRUE, acl.get(), FALSE) ||
        !::SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return "cannot write " + utf8(path) + ": " + error_text(::GetLastError());
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};

    static std::atomic<unsigned> counter{0};
    const std::wstring tmp =
        path.wstring() + L".tmp." + std::to_wstring(::GetCurrentProcessId()) + L"." + std::to_wstring(counter++);
    // CREATE_NEW: never write through a file someone else planted under the temporary name.
    Handle file(::CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return "cannot write " + utf8(tmp) + ": " + error_text(::GetLastError());
    std::optional<std::string> failed;
    while (!content.empty() && !failed) {
        DWORD chunk = content.size() > 0x100000 ? 0x100000 : static_cast<DWORD>(content.size());
        DWORD written = 0;
        if (!::WriteFile(file.get(), content.data(), chunk, &written, nullptr) || written == 0)
            failed = "cannot write " + utf8(tmp) + ": " + error_text(::GetLastError());
        content.remove_prefix(written);
    }
    if (!failed && (!::FlushFileBuffers(file.get()) || !file.close()))
        failed = "cannot write " + utf8(tmp) + ": " + error_text(::GetLastError());
    file.close();
    if (!failed &&
        !::MoveFileExW(tmp.c_str(), path.wstring().c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        failed = "cannot replace " + utf8(path) + ": " + error_text(::GetLastError());
    if (failed) ::DeleteFileW(tmp.c_str());
    return failed;
}

}  // namespace zefra::companion
