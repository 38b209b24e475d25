#include "common/secret.h"

#include <cstdint>
#include <regex>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace zefra::common {
namespace {

TEST(ConstantTimeEqual, NeedsEqualLengthAndEveryByte) {
    using namespace std::string_view_literals;
    const struct {
        std::string_view a, b;
        bool equal;
    } cases[] = {
        {"abc", "abc", true},
        {"", "", true},
        {"abc", "abd", false},
        {"xbc", "abc", false},
        {"abc", "abcd", false},
        {"abcd", "abc", false},
        {"", "a", false},
        {"a\0b"sv, "a\0b"sv, true},  // bytes after a zero still count
        {"a\0b"sv, "a\0c"sv, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(constant_time_equal(c.a, c.b), c.equal) << '"' << c.a << "\" vs \"" << c.b << '"';
}

TEST(RandomHex, GivesTwoLowerCaseDigitsPerByte) {
    for (std::size_t bytes : {0u, 1u, 16u, 32u}) {
        std::string hex = random_hex(bytes);
        EXPECT_TRUE(std::regex_match(hex, std::regex("[0-9a-f]{" + std::to_string(bytes * 2) + "}"))) << hex;
    }
    EXPECT_NE(random_hex(16), random_hex(16));
}

TEST(RandomBelow, StaysBelowTheBoundAndReachesBothEnds) {
    std::set<std::uint32_t> seen;
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(random_below(1), 0u);
        auto n = random_below(4);
        ASSERT_LT(n, 4u);
        seen.insert(n);
    }
    EXPECT_EQ(seen.size(), 4u);  // missing one of four values in 200 draws: about 1 in 10^24
}

TEST(RandomU64, DrawsDiffer) { EXPECT_NE(random_u64(), random_u64()); }

}  // namespace
}  // namespace zefra::common
