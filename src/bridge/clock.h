#pragma once
// Time sources for PIN life, lock-out and intent age; injectable so tests move time by hand.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace zefra::bridge {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic: PIN expiry and lock-out.
    virtual std::chrono::steady_clock::time_point now() const = 0;
    // Whole seconds since 1970-01-01 UTC, nothing when the wall clock is before 1970.
    virtual std::optional<std::uint64_t> unix_seconds() const = 0;
};

std::shared_ptr<const Clock> system_clock();

}  // namespace zefra::bridge
