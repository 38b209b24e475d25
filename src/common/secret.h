#pragma once
// Random secrets from libsodium (seeded by the operating system) and constant-time comparison.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zefra::common {

// Idempotent and thread-safe; throws std::runtime_error if libsodium cannot start.
void init_sodium();

// `bytes` random bytes as lower-case hexadecimal (two digits each).
std::string random_hex(std::size_t bytes);
std::uint64_t random_u64();
// Uniform in [0, upper) without modulo bias.
std::uint32_t random_below(std::uint32_t upper);

// Equal lengths first, then every byte examined whatever the earlier bytes were.
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace zefra::common
