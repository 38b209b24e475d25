#include "common/secret.h"

#include <sodium.h>

#include <stdexcept>
#include <vector>

namespace zefra::common {

void init_sodium() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

std::string random_hex(std::size_t bytes) {
    init_sodium();
    std::vector<unsigned char> raw(bytes);
    randombytes_buf(raw.data(), raw.size());
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());  // lower-case digits
    hex.pop_back();
    sodium_memzero(raw.data(), raw.size());
    return hex;
}

std::uint64_t random_u64() {
    init_sodium();
    std::uint64_t value;
    randombytes_buf(&value, sizeof value);
    return value;
}

std::uint32_t random_below(std::uint32_t upper) {
    init_sodium();
    return randombytes_uniform(upper);
}

bool constant_time_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a.empty()) return true;
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace zefra::common
