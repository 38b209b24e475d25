/*
 * Checks the default limits and their overrides by running apply_environment against a map, so
 * real environment variables cannot sway the results.
 */
#include "updater/updater_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace zefra::updater;
using namespace std::chrono_literals;

namespace {

std::vector<std::string> apply(UpdaterSettings& s, const std::map<std::string, std::string>& env) {
    // A name missing from the map gives null, which counts as unset; an empty string counts as set
    // and bad. The pointer stays valid because env outlives the call.
    return apply_environment(s, [&env](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    });
}

}  // namespace

TEST(UpdaterSettings, DefaultsHoldWithoutTheEnvironment) {
    UpdaterSettings s;
    EXPECT_TRUE(apply(s, {}).empty());
    EXPECT_EQ(s.connect_timeout, 10s);
    EXPECT_EQ(s.check_timeout, 30s);
    EXPECT_EQ(s.stall_timeout, 30s);
    EXPECT_EQ(s.max_package_bytes, 1ULL << 30);
}

TEST(UpdaterSettings, TheEnvironmentShortensTheLimits) {
    UpdaterSettings s;
    auto warnings = apply(s, {{"ZEFRA_UPDATE_CONNECT_TIMEOUT_MS", "250"},
                              {"ZEFRA_UPDATE_CHECK_TIMEOUT_MS", "1000"},
                              {"ZEFRA_UPDATE_STALL_TIMEOUT_MS", "1500"},
                              {"ZEFRA_UPDATE_MAX_BYTES", "4096"}});
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(s.connect_timeout, 250ms);
    EXPECT_EQ(s.check_timeout, 1000ms);
    EXPECT_EQ(s.stall_timeout, 1500ms);
    EXPECT_EQ(s.max_package_bytes, 4096u);
}

TEST(UpdaterSettings, ABadValueKeepsTheDefaultAndSaysSo) {
    // "", "-5" and " 5" have no digit at the start, "12s" and "1e3" leave characters over, "0"
    // parses but is refused, and the last does not fit in 64 bits.
    for (const char* bad : {"", "0", "-5", "12s", "1e3", " 5", "99999999999999999999999"}) {
        SCOPED_TRACE(bad);
        UpdaterSettings s;
        auto warnings = apply(s, {{"ZEFRA_UPDATE_STALL_TIMEOUT_MS", bad}});
        // Exactly one, since the three unset variables must add no warning.
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("ZEFRA_UPDATE_STALL_TIMEOUT_MS"), std::string::npos);
        EXPECT_EQ(s.stall_timeout, 30s);
    }
}
