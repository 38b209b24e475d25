#include "shell/single_instance.h"

#include <cstdint>

namespace zefra {
namespace {

std::uint64_t fnv1a_64(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

}  // namespace

std::string instance_socket_name(std::string_view app_identifier, std::string_view data_folder) {
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::uint64_t hash = fnv1a_64(data_folder);
    std::string hex(16, '0');
    for (auto it = hex.rbegin(); it != hex.rend(); ++it, hash >>= 4) *it = kDigits[hash & 0xF];
    return std::string(app_identifier) + "-" + hex;
}

}  // namespace zefra
