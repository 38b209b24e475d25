#pragma once
// The owner-only access of the loopback token file on Windows, through the system's icacls.
#include <filesystem>
#include <string>
#include <vector>

#include "log.h"

namespace zefra::bridge {

// icacls <path> /inheritance:r /grant:r <user>:F — removes the inherited entries and leaves full
// control to that user alone.
std::vector<std::wstring> owner_only_acl_arguments(const std::wstring& path, const std::wstring& user);

// Bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(const std::string& bytes);

// restrict_new_private_file with the tool to start (found like CreateProcess finds a program:
// the program's own folder first, then the system folders, then PATH).
void restrict_to_user_with(const std::filesystem::path& path, const Log& log, const std::wstring& tool);

}  // namespace zefra::bridge
