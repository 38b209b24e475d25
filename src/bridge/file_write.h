#pragma once
// Whole-file writes. A file is written under a temporary name and renamed over the old one,
// so a reader (a companion reading the port file) never sees half a file.
#include <filesystem>
#include <string_view>
#include <system_error>

#include "log.h"

namespace zefra::bridge {

std::error_code replace_file(const std::filesystem::path& path, std::string_view content);

// Like replace_file, but only the current user can ever read the file: on POSIX it is created
// with mode 0600 before any byte is written. (A Windows port sets the owner-only ACL here.)
std::error_code replace_private_file(const std::filesystem::path& path, std::string_view content);

// An existing private file readable by others is narrowed to the owner, with a log line.
void tighten_private_file(const std::filesystem::path& path, const Log& log);

}  // namespace zefra::bridge
