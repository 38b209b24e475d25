/*
 * Replaces the updater's default limits with values from environment variables, looked up through
 * a function the caller passes in. Each variable is handled alone: an unset one leaves its field
 * as it was, and a bad one adds a warning without stopping the rest.
 */
#include "updater/updater_settings.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace zefra::updater {
namespace {

std::optional<std::uint64_t> positive(std::string_view text) {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars skips no leading space and stops at the first non-digit, so "12s" parses as 12
    // with end at the 's'; comparing end with the end of the text refuses it.
    if (error != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
    return value;
}

}  // namespace

std::vector<std::string> apply_environment(UpdaterSettings& settings,
                                           const std::function<const char*(const char*)>& getenv) {
    std::vector<std::string> warnings;
    auto read = [&](const char* name, auto apply) {
        const char* text = getenv(name);
        if (!text) return;
        if (auto value = positive(text)) {
            apply(*value);
        } else {
            warnings.push_back(std::string(name) + "=" + text + " is not a positive whole number; the default is kept");
        }
    };
    using ms = std::chrono::milliseconds;
    read("ZEFRA_UPDATE_CONNECT_TIMEOUT_MS", [&](std::uint64_t v) { settings.connect_timeout = ms(v); });
    read("ZEFRA_UPDATE_CHECK_TIMEOUT_MS", [&](std::uint64_t v) { settings.check_timeout = ms(v); });
    read("ZEFRA_UPDATE_STALL_TIMEOUT_MS", [&](std::uint64_t v) { settings.stall_timeout = ms(v); });
    read("ZEFRA_UPDATE_MAX_BYTES", [&](std::uint64_t v) { settings.max_package_bytes = v; });
    return warnings;
}

}  // namespace zefra::updater
