#include "loopback_target.h"

#include "folder.h"
#include "private_file.h"
#include "text.h"

namespace zefra::companion {
namespace {

// The trimmed text of a private file, or why not.
std::variant<std::string, Exit> trimmed(const std::filesystem::path& path, const char* what) {
    auto content = read_private_file(path);
    if (auto* refused = std::get_if<FileRefused>(&content)) {
        if (refused->missing) return Exit{kExitFailure, std::string("no bridge ") + what + " in " + path.string()};
        return Exit{kExitFailure, refused->message};
    }
    const auto& text = std::get<std::string>(content);
    if (!bridge::is_valid_utf8(text)) return Exit{kExitFailure, std::string("no bridge ") + what + " in " + path.string()};
    return std::string(bridge::trim_unicode_space(text));
}

}  // namespace

std::variant<LoopbackTarget, Exit> loopback_target(const std::filesystem::path& bridge_folder) {
    const auto port_file = bridge_folder / bridge::kPortFileName;
    auto port_text = trimmed(port_file, "port");
    if (auto* failed = std::get_if<Exit>(&port_text)) return *failed;
    auto port = bridge::parse_u64_decimal(std::get<std::string>(port_text));
    if (!port || *port < 1 || *port > 65535) return Exit{kExitFailure, "no bridge port in " + port_file.string()};

    const auto token_file = bridge_folder / bridge::kTokenFileName;
    auto token = trimmed(token_file, "token");
    if (auto* failed = std::get_if<Exit>(&token)) return *failed;
    if (std::get<std::string>(token).empty()) return Exit{kExitFailure, "no bridge token in " + token_file.string()};
    return LoopbackTarget{static_cast<std::uint16_t>(*port), std::move(std::get<std::string>(token))};
}

}  // namespace zefra::companion
