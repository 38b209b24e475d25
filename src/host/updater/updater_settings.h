#pragma once
// What the updater is built with and its limits. A download that stalls or never connects would
// otherwise hold the update screen, which cannot be dismissed, for good.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zefra::updater {

struct UpdaterSettings {
    std::string endpoint;    // may hold {{current_version}}, {{target}}, {{arch}}
    std::string public_key;  // Base64 of the minisign public-key file
    std::string running_version;
    std::filesystem::path target;  // the executable an install replaces
    std::chrono::milliseconds connect_timeout{10'000};
    std::chrono::milliseconds check_timeout{30'000};
    std::chrono::milliseconds stall_timeout{30'000};
    std::uint64_t max_package_bytes = 1ULL << 30;
};

// Overrides from the environment (ZEFRA_UPDATE_CONNECT_TIMEOUT_MS, ZEFRA_UPDATE_CHECK_TIMEOUT_MS,
// ZEFRA_UPDATE_STALL_TIMEOUT_MS, ZEFRA_UPDATE_MAX_BYTES). A value that is not a positive whole
// number keeps the default; the returned lines say which.
std::vector<std::string> apply_environment(UpdaterSettings& settings,
                                           const std::function<const char*(const char*)>& getenv);

}  // namespace zefra::updater
