#include "intent.h"

#include "common/secret.h"
#include "messages.h"

namespace zefra::bridge {
namespace {

// The number's bytes as they lie in memory, for the constant-time comparison.
std::string_view bytes_of(const std::uint64_t& number) {
    return {reinterpret_cast<const char*>(&number), sizeof number};
}

}  // namespace

std::string LanIntent::request(const Clock& clock) {
    std::uint64_t number = 0;
    while (number == 0) number = common::random_u64();  // 0 would read as "none pending"
    created_.store(clock.unix_seconds().value_or(0));
    number_.store(number);
    return std::to_string(number);
}

std::optional<std::string> LanIntent::check_and_consume(std::string_view text, const Clock& clock) {
    std::uint64_t pending = number_.load();
    if (pending == 0) return "missing-intent";
    if (auto now = clock.unix_seconds()) {
        std::uint64_t created = created_.load();
        std::uint64_t age = *now > created ? *now - created : 0;
        if (age >= kIntentLifeSecs) return "intent-expired";
    }
    auto given = parse_intent(text);
    if (!given) return "bad-intent-format";
    if (!common::constant_time_equal(bytes_of(*given), bytes_of(pending))) return "bad-intent";
    // Only the holder of the matching number consumes it; a concurrent new request wins.
    if (!number_.compare_exchange_strong(pending, 0)) return "bad-intent";
    created_.store(0);
    return std::nullopt;
}

}  // namespace zefra::bridge
