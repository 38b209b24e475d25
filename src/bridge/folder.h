#pragma once
// The bridge folder and its four files.
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace zefra::bridge {

inline constexpr const char* kConfigFileName = "bridge.json";
inline constexpr const char* kPortFileName = "bridge.port";
inline constexpr const char* kTokenFileName = "bridge.token";
inline constexpr const char* kDevicesFileName = "bridge.tokens.json";

// $XDG_CONFIG_HOME/zefra, else $HOME/.config/zefra, else "zefra" under the working directory.
// On Windows: "zefra" in the roaming application-data known folder, else "zefra" under the
// working directory.
std::filesystem::path default_bridge_folder();

// Creates the folder with all missing parents; an existing folder is fine.
std::error_code create_folder(const std::filesystem::path& folder);

// The whole file as bytes; nothing when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

}  // namespace zefra::bridge
