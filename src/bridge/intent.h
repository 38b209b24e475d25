#pragma once
// The one pending LAN intent of the process: a random number that the settings screen must
// hand back, within 16 seconds, to switch LAN mode or make a new PIN.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "clock.h"

namespace zefra::bridge {

inline constexpr std::uint64_t kIntentLifeSecs = 16;

class LanIntent {
public:
    // Replaces any pending intent; returns its decimal text.
    std::string request(const Clock& clock);

    // Nothing when `text` names the pending intent, which is then consumed; otherwise
    // "missing-intent", "intent-expired", "bad-intent-format" or "bad-intent", and the pending
    // intent stays as it was.
    std::optional<std::string> check_and_consume(std::string_view text, const Clock& clock);

private:
    // Two separate atomics: a request racing a check can at worst change whether it counts as
    // expired.
    std::atomic<std::uint64_t> number_{0};  // 0: none pending
    std::atomic<std::uint64_t> created_{0};
};

}  // namespace zefra::bridge
