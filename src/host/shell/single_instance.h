#pragma once
// One running copy of the program per user and data folder: the first copy listens on a local
// socket whose name follows from its data folder; a later start on the same folder connects,
// asks the running copy to show its main window, and ends.
#include <string>
#include <string_view>

namespace zefra {

// What a later start sends, and what the running copy answers once its window is shown.
inline constexpr std::string_view kActivateRequest = "activate\n";
inline constexpr std::string_view kActivateAnswer = "activated\n";

// "<app identifier>-<16 hex digits>": the digits are a 64-bit FNV-1a hash of the data folder's
// canonical path, the same in every build. Short enough for a socket path in the user's runtime
// folder; holds only letters, digits, '.' and '-'.
std::string instance_socket_name(std::string_view app_identifier, std::string_view data_folder);

}  // namespace zefra
