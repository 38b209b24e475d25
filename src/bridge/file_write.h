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
// with mode 0600 before any byte is written. On Windows the file inherits its folder's access
// (a user's roaming folder is the user's own); restrict_new_private_file narrows it further.
std::error_code replace_private_file(const std::filesystem::path& path, std::string_view content);

// Right after a new private file was written. Windows: inheritance removed and full control for
// %USERNAME% alone, through the system's icacls, with a log line for each way that can fail.
// POSIX: nothing, the mode was exact from the start.
void restrict_new_private_file(const std::filesystem::path& path, const Log& log);

// An existing private file readable by others is narrowed to the owner, with a log line.
void tighten_private_file(const std::filesystem::path& path, const Log& log);

}  // namespace zefra::bridge
