#pragma once
// The Windows side of the private-file check, apart from any file so that the tests can give it
// access lists that Wine's files cannot hold (Wine keeps only what Unix mode bits can say).
#include <windows.h>

#include <optional>
#include <string>

namespace zefra::companion {

// Why a file with this owner and access list may have been written by someone other than `user`,
// or nothing when it cannot: the owner is `user`, and no entry allows anyone but `user`, the
// system or the administrators to change the content or the access.
std::optional<std::string> write_access_problem(PSID owner, PACL dacl, PSID user);

}  // namespace zefra::companion
