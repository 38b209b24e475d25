#pragma once
// "auth_token_get", "auth_token_set", "auth_token_clear": the sign-in token in the system's
// credential store. No cache, no retry, no fallback; the token is never logged.
#include "commands/dispatcher.h"
#include "credentials/credential_store.h"

namespace zefra::credentials {

inline constexpr const char* kTokenService = "zefra-voip";
inline constexpr const char* kTokenAccount = "auth-token";
// The Windows store's blob limit (2560 bytes of UTF-16), applied everywhere so that a token
// that works on one system works on all.
inline constexpr size_t kMaxTokenUtf16Units = 1280;

size_t utf16_length(const std::string& utf8);

void register_token_commands(Dispatcher& dispatcher, const EntryOpener& open_entry);

}  // namespace zefra::credentials
