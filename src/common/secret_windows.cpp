// Windows: the system's preferred generator (CNG's BCryptGenRandom), in place of libsodium,
// which Debian does not ship for MinGW. The same contract as secret.cpp.
#include <windows.h>
#include <bcrypt.h>

#include <stdexcept>
#include <vector>

#include "common/secret.h"

namespace zefra::common {
namespace {

void fill_random(void* buffer, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const ULONG chunk = size > 0x10000000 ? 0x10000000 : static_cast<ULONG>(size);
        NTSTATUS status = ::BCryptGenRandom(nullptr, bytes, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (status < 0) throw std::runtime_error("the system random generator failed");
        bytes += chunk;
        size -= chunk;
    }
}

}  // namespace

void init_sodium() {
    // Nothing to start: CNG is ready in every process. Checked once so that a broken system
    // fails here, at start-up, like libsodium would.
    static const bool ready = [] {
        unsigned char probe;
        fill_random(&probe, 1);
        return true;
    }();
    (void)ready;
}

std::string random_hex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    if (bytes) fill_random(raw.data(), raw.size());
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes * 2);
    for (unsigned char b : raw) {
        hex.push_back(kDigits[b >> 4]);
        hex.push_back(kDigits[b & 0x0F]);
    }
    ::SecureZeroMemory(raw.data(), raw.size());
    return hex;
}

std::uint64_t random_u64() {
    std::uint64_t value;
    fill_random(&value, sizeof value);
    return value;
}

std::uint32_t random_below(std::uint32_t upper) {
    if (upper < 2) return 0;
    // Rejection sampling: draws below 2^32 mod upper would favour small results.
    const std::uint32_t floor = static_cast<std::uint32_t>(-upper) % upper;
    for (;;) {
        std::uint32_t r;
        fill_random(&r, sizeof r);
        if (r >= floor) return r % upper;
    }
}

bool constant_time_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    volatile unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff = diff | (static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]));
    return diff == 0;
}

}  // namespace zefra::common
