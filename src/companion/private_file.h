#pragma once
// Files that say where to send a secret (the bridge's port) or hold one (the loopback token) are
// only believed when no one but this user can have written them.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zefra::companion {

struct FileRefused {
    bool missing = false;  // the file is not there (or cannot be opened) rather than unsafe
    std::string message;   // names the file and what is wrong with it
};

// The whole content of `path`: a regular file reached without following a link, owned by this
// user and writable by nobody else. The checks and the read use the same open file.
std::variant<std::string, FileRefused> read_private_file(const std::filesystem::path& path);

// Writes `content` to a temporary file beside `path` that only this user can ever read or write,
// then renames it over `path`; creates missing folders first. Nothing on success, else what failed.
std::optional<std::string> write_private_file(const std::filesystem::path& path, std::string_view content);

}  // namespace zefra::companion
