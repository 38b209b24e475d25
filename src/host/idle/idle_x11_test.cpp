// The screen-saver extension's idle count on a real X server ($DISPLAY; Xvfb under the test
// scripts): input injected with xdotool (XTEST), as from another program's window, brings it down.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "idle/idle_source.h"
#include "idle/idle_test_support.h"

namespace zefra::idle {
namespace {

using namespace std::chrono_literals;

using testing::after_quiet;
using testing::read_ms;

class ScopedDisplay {
public:
    explicit ScopedDisplay(const char* value) {
        if (const char* old = std::getenv("DISPLAY")) old_ = old;
        if (value) setenv("DISPLAY", value, 1);
        else unsetenv("DISPLAY");
    }
    ~ScopedDisplay() {
        if (old_) setenv("DISPLAY", old_->c_str(), 1);
        else unsetenv("DISPLAY");
    }
    ScopedDisplay(const ScopedDisplay&) = delete;
    ScopedDisplay& operator=(const ScopedDisplay&) = delete;

private:
    std::optional<std::string> old_;
};

class X11Idle : public ::testing::TestWithParam<const char*> {};

TEST_P(X11Idle, InputAnywhereBringsTheCountDown) {
    auto source = platform_idle_source();
    auto before = after_quiet(*source, 400);
    ASSERT_TRUE(before) << "the idle count never reached 400 ms";
    ASSERT_EQ(std::system((std::string("xdotool ") + GetParam()).c_str()), 0) << GetParam();
    EXPECT_LT(read_ms(*source), *before);
}

INSTANTIATE_TEST_SUITE_P(Inputs, X11Idle,
                         ::testing::Values("mousemove_relative --sync 7 5", "mousemove_relative --sync -- -7 -5", "key 50", "click 8"),
                         [](const auto& info) { return "Input" + std::to_string(info.index); });

TEST(X11IdleCount, GrowsWhileNothingHappens) {
    auto source = platform_idle_source();
    auto first = after_quiet(*source, 0);
    ASSERT_TRUE(first);
    auto later = after_quiet(*source, *first + 300);
    ASSERT_TRUE(later) << "the count stood still at " << *first;
}

struct NoDisplayCase {
    const char* display;
    const char* description;
};

class X11IdleWithoutDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(X11IdleWithoutDisplay, FailsWithTheReason) {
    ScopedDisplay display(GetParam().display);
    auto source = platform_idle_source();
    auto r = source->idle_ms();
    ASSERT_TRUE(std::holds_alternative<IdleFailure>(r));
    EXPECT_EQ(std::get<IdleFailure>(r).description, GetParam().description);
}

INSTANTIATE_TEST_SUITE_P(
    Displays, X11IdleWithoutDisplay,
    ::testing::Values(NoDisplayCase{nullptr, "no X display (DISPLAY is not set)"},
                      NoDisplayCase{"", "no X display (DISPLAY is not set)"},
                      NoDisplayCase{":9917", "cannot open the X display :9917"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
}  // namespace zefra::idle
