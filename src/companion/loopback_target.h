#pragma once
// Where a loopback companion logs in: the port and token that the host's bridge wrote to its
// folder. Both files must be this user's own (see private_file.h): a port file someone else
// wrote could send the token to their listener.
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

#include "cli.h"

namespace zefra::companion {

struct LoopbackTarget {
    std::uint16_t port = 0;
    std::string token;
};

// The target, or why not (kExitFailure and a message naming the file).
std::variant<LoopbackTarget, Exit> loopback_target(const std::filesystem::path& bridge_folder);

}  // namespace zefra::companion
