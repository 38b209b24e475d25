#pragma once
// The downloaded release package on Linux: the program's new executable, told by its ELF header.
#include <optional>
#include <string>
#include <string_view>

namespace zefra::updater {

// Nothing when `first_bytes` begin an ELF executable (a program or a position-independent one)
// for this build's processor and word size; otherwise kInvalidFormat with the reason after ": ".
// The header's first 20 bytes are needed.
std::optional<std::string> check_linux_package(std::string_view first_bytes);

}  // namespace zefra::updater
