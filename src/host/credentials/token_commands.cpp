#include "credentials/token_commands.h"

#include "commands/args.h"

namespace zefra::credentials {
namespace {

template <typename T>
const StoreFailure* failed(const StoreResult<T>& r) {
    return std::get_if<StoreFailure>(&r);
}

CommandResult with_entry(const EntryOpener& open,
                         const std::function<CommandResult(CredentialEntry&)>& operation) {
    auto entry = open(kTokenService, kTokenAccount);
    if (auto* f = failed(entry)) return CommandResult::failure("keyring new: " + f->description);
    return operation(*std::get<std::unique_ptr<CredentialEntry>>(entry));
}

}  // namespace

size_t utf16_length(const std::string& utf8) {
    size_t units = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) == 0x80) continue;  // continuation byte
        units += c >= 0xF0 ? 2 : 1;        // four-byte sequences need a surrogate pair
    }
    return units;
}

void register_token_commands(Dispatcher& dispatcher, const EntryOpener& open) {
    dispatcher.add("auth_token_get", [open](const Json&) {
        return with_entry(open, [](CredentialEntry& entry) {
            auto r = entry.get_secret();
            if (auto* f = failed(r)) return CommandResult::failure("keyring get: " + f->description);
            auto& secret = std::get<std::optional<std::string>>(r);
            return CommandResult::success(secret ? Json(*secret) : Json(nullptr));
        });
    });
    dispatcher.add("auth_token_set", [open](const Json& a) {
        std::string token = args::string(a, "token");
        return with_entry(open, [&token](CredentialEntry& entry) {
            if (size_t units = utf16_length(token); units > kMaxTokenUtf16Units)
                return CommandResult::failure("keyring set: secret too long: " + std::to_string(units) +
                                              " UTF-16 code units, at most " + std::to_string(kMaxTokenUtf16Units));
            auto r = entry.set_secret(token);
            if (auto* f = failed(r)) return CommandResult::failure("keyring set: " + f->description);
            return CommandResult::success();
        });
    });
    dispatcher.add("auth_token_clear", [open](const Json&) {
        return with_entry(open, [](CredentialEntry& entry) {
            auto r = entry.delete_secret();
            if (auto* f = failed(r)) return CommandResult::failure("keyring delete: " + f->description);
            return CommandResult::success();
        });
    });
}

}  // namespace zefra::credentials
