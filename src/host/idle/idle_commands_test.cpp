#include "idle/idle_commands.h"

#include <deque>
#include <string>

#include <gtest/gtest.h>

namespace zefra::idle {
namespace {

// Hands out the readings it was given, one per query.
class ScriptedSource final : public IdleSource {
public:
    explicit ScriptedSource(std::deque<IdleReading> readings) : readings_(std::move(readings)) {}
    IdleReading idle_ms() override {
        ++queries;
        IdleReading next = readings_.front();
        readings_.pop_front();
        return next;
    }
    int queries = 0;

private:
    std::deque<IdleReading> readings_;
};

struct Case {
    const char* name;
    IdleReading reading;
    bool ok;
    Json value;
    std::string error;
};

class SystemIdleCommand : public ::testing::TestWithParam<Case> {};

TEST_P(SystemIdleCommand, AnswersTheReadingOrItsFailure) {
    const Case& c = GetParam();
    ScriptedSource source({c.reading});
    Dispatcher d;
    register_idle_commands(d, source);
    auto r = d.invoke("system_idle_ms", Json::object());
    EXPECT_EQ(source.queries, 1);
    ASSERT_EQ(r.ok, c.ok) << r.error;
    EXPECT_EQ(r.value.dump(), c.value.dump());
    EXPECT_EQ(r.error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, SystemIdleCommand,
    ::testing::Values(
        Case{"JustNow", IdleReading{std::uint64_t{0}}, true, 0, ""},
        Case{"Seconds", IdleReading{std::uint64_t{12'345}}, true, 12'345, ""},
        // Beyond 32 bits (an X server up for two months), still exact as a number.
        Case{"BeyondThirtyTwoBits", IdleReading{std::uint64_t{5'000'000'000}}, true, 5'000'000'000ULL, ""},
        Case{"NoDisplay", IdleReading{IdleFailure{"no X display (DISPLAY is not set)"}}, false, nullptr,
             "system idle: no X display (DISPLAY is not set)"},
        Case{"NoExtension", IdleReading{IdleFailure{"the X server has no screen-saver extension"}}, false, nullptr,
             "system idle: the X server has no screen-saver extension"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SystemIdleCommandCalls, EveryCallReadsAgainAndArgumentsAreIgnored) {
    ScriptedSource source({std::uint64_t{40'000}, IdleFailure{"gone"}, std::uint64_t{15}});
    Dispatcher d;
    register_idle_commands(d, source);
    EXPECT_EQ(d.invoke("system_idle_ms", Json::object()).value, 40'000);
    auto failed = d.invoke("system_idle_ms", Json{{"unused", true}});
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error, "system idle: gone");
    EXPECT_EQ(d.invoke("system_idle_ms", Json::object()).value, 15);
    EXPECT_EQ(source.queries, 3);
}

TEST(SystemIdleCommandCalls, TheNameIsExact) {
    ScriptedSource source({});
    Dispatcher d;
    register_idle_commands(d, source);
    auto r = d.invoke("System_Idle_Ms", Json::object());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "command System_Idle_Ms not found");
    EXPECT_EQ(source.queries, 0);
}

}  // namespace
}  // namespace zefra::idle
