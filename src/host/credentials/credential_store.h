#pragma once
// The operating system's credential store, one entry (service, account) at a time.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace zefra::credentials {

// A failure as the store describes it; the command adds the "keyring <step>: " prefix.
struct StoreFailure {
    std::string description;
};

template <typename T>
using StoreResult = std::variant<T, StoreFailure>;

struct Nothing {};

class CredentialEntry {
public:
    virtual ~CredentialEntry() = default;
    // nullopt when no credential is stored.
    virtual StoreResult<std::optional<std::string>> get_secret() = 0;
    virtual StoreResult<Nothing> set_secret(const std::string& secret) = 0;
    // Succeeds also when nothing was stored.
    virtual StoreResult<Nothing> delete_secret() = 0;
};

using EntryOpener =
    std::function<StoreResult<std::unique_ptr<CredentialEntry>>(const std::string& service, const std::string& account)>;

// The desktop's store on this platform.
EntryOpener platform_store();

}  // namespace zefra::credentials
