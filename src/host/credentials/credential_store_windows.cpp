// Credential store on Windows: one generic credential of the Credential Manager, target
// "<account>.<service>", user name the account, the secret as UTF-16LE code units without a
// terminating zero, enterprise persistence (it follows a roaming profile).
#include <windows.h>
#include <wincred.h>

#include <cstring>
#include <string_view>

#include "common/utf16_windows.h"
#include "credentials/credential_store.h"

namespace zefra::credentials {
namespace {

using common::utf16_to_utf8;
using common::utf8_to_utf16;

// The store's own limits, checked before any write so that a refused write keeps the old secret.
constexpr std::size_t kMaxUserName = CRED_MAX_USERNAME_LENGTH;                // 513
constexpr std::size_t kMaxTargetName = CRED_MAX_GENERIC_TARGET_NAME_LENGTH;  // 32767
constexpr std::size_t kMaxComment = CRED_MAX_STRING_LENGTH;                  // 256
// MinGW's header still has the old 512; the system has allowed 5 * 512 since Windows Vista.
constexpr std::size_t kMaxBlobBytes = 5 * 512;

// ZEFRA_VERSION must expand to a string literal, as it is joined to the wide literal at compile
// time.
constexpr wchar_t kComment[] = L"Zefra DoZA host " ZEFRA_VERSION;

StoreFailure system_failure(DWORD code) { return {common::windows_error_text(code)}; }

// Holds just the two names and no system handle, so each call looks the credential up anew. It
// does not check the names itself but relies on platform_store having tested their length and
// encoding.
class GenericCredential final : public CredentialEntry {
public:
    GenericCredential(std::wstring target, std::wstring user) : target_(std::move(target)), user_(std::move(user)) {}

    StoreResult<std::optional<std::string>> get_secret() override {
        PCREDENTIALW cred = nullptr;
        if (!::CredReadW(target_.c_str(), CRED_TYPE_GENERIC, 0, &cred)) {
            // Read at once, before another system call can overwrite it.
            DWORD code = ::GetLastError();
            // A missing credential is a success with an empty optional, which callers can tell
            // apart from a StoreFailure.
            if (code == ERROR_NOT_FOUND) return std::optional<std::string>{};
            return system_failure(code);
        }
        std::optional<std::string> text;
        const DWORD size = cred->CredentialBlobSize;
        // An odd byte count cannot be UTF-16. For 7 bytes text stays empty, and the failure is
        // returned only after the system's buffer has been wiped and released.
        if (size % 2 == 0) {
            std::wstring units(size / 2, L'\0');
            // With size 0 the blob pointer may be null, which memcpy must not be given.
            if (size) std::memcpy(units.data(), cred->CredentialBlob, size);  // the blob need not be aligned
            text = utf16_to_utf8(units);
            ::SecureZeroMemory(units.data(), units.size() * sizeof(wchar_t));
        }
        // Must come before CredFree, as the buffer may not be touched after that.
        if (cred->CredentialBlob && size) ::SecureZeroMemory(cred->CredentialBlob, size);
        ::CredFree(cred);
        if (!text) return StoreFailure{"stored secret is not valid UTF-16 text"};
        return text;
    }

    StoreResult<Nothing> set_secret(const std::string& secret) override {
        auto units = utf8_to_utf16(secret);
        if (!units) return StoreFailure{"secret is not valid UTF-8 text"};
        // The limit counts bytes, not characters: 2560 bytes hold 1280 code units, so an ASCII
        // secret of 1281 characters needs 2562 bytes and is refused.
        const std::size_t blob_bytes = units->size() * sizeof(wchar_t);
        if (blob_bytes > kMaxBlobBytes) {
            ::SecureZeroMemory(units->data(), blob_bytes);
            return StoreFailure{"attribute secret is " + std::to_string(blob_bytes) + " bytes, the limit is " +
                                std::to_string(kMaxBlobBytes)};
        }
        static_assert(sizeof kComment / sizeof(wchar_t) - 1 <= kMaxComment);
        CREDENTIALW cred{};
        cred.Type = CRED_TYPE_GENERIC;
        // The structure takes non-const pointers and copies nothing, so the strings behind them
        // must stay alive until CredWriteW returns. The const_cast below is there for the same
        // pointer type.
        cred.TargetName = target_.data();
        cred.UserName = user_.data();
        cred.Comment = const_cast<wchar_t*>(kComment);
        cred.Persist = CRED_PERSIST_ENTERPRISE;
        cred.CredentialBlobSize = static_cast<DWORD>(blob_bytes);
        // An empty secret is written as a null pointer with size 0.
        cred.CredentialBlob = blob_bytes ? reinterpret_cast<LPBYTE>(units->data()) : nullptr;
        // Replaces an existing credential that has the same target and type.
        const bool ok = ::CredWriteW(&cred, 0);
        // The error code is saved before the wipe, so that nothing in between can change it.
        const DWORD code = ok ? 0 : ::GetLastError();
        ::SecureZeroMemory(units->data(), blob_bytes);
        if (!ok) return system_failure(code);
        return Nothing{};
    }

    StoreResult<Nothing> delete_secret() override {
        if (!::CredDeleteW(target_.c_str(), CRED_TYPE_GENERIC, 0)) {
            DWORD code = ::GetLastError();
            // Nothing to delete counts as done, so the call can be repeated.
            if (code != ERROR_NOT_FOUND) return system_failure(code);
        }
        return Nothing{};
    }

private:
    std::wstring target_;
    std::wstring user_;
};

}  // namespace

// The opener checks and converts the names but does not contact the store. A credential that does
// not exist therefore shows up in get_secret, not here.
EntryOpener platform_store() {
    return [](const std::string& service, const std::string& account) -> StoreResult<std::unique_ptr<CredentialEntry>> {
        // Tested before joining, because the dot would make the target non-empty even if both
        // names were empty.
        if (service.empty() || account.empty()) return StoreFailure{"service and account must not be empty"};
        // For account "main" and service "app" the target is "main.app".
        auto target = utf8_to_utf16(account + "." + service);
        auto user = utf8_to_utf16(account);
        if (!target || !user) return StoreFailure{"service and account must be valid UTF-8 text"};
        // Lengths are counted in UTF-16 code units after conversion, so a character outside the
        // basic plane counts as two.
        if (user->size() > kMaxUserName)
            return StoreFailure{"attribute user name is " + std::to_string(user->size()) + " characters, the limit is " +
                                std::to_string(kMaxUserName)};
        if (target->size() > kMaxTargetName)
            return StoreFailure{"attribute target name is " + std::to_string(target->size()) +
                                " characters, the limit is " + std::to_string(kMaxTargetName)};
        return std::unique_ptr<CredentialEntry>(std::make_unique<GenericCredential>(std::move(*target), std::move(*user)));
    };
}

}  // namespace zefra::credentials
