#include "input/report.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace zefra::input {
namespace {

// Events as "name payload" lines; optionally throws for one payload.
class RecordingSink : public EventSink {
public:
    std::vector<std::string> events;
    std::string fail_on;  // a payload dump that makes emit_event throw

    void emit_event(const std::string& name, const Json& payload) override {
        if (payload.dump() == fail_on) throw std::runtime_error("window gone");
        events.push_back(name + " " + payload.dump());
    }
};

struct Fixture {
    std::shared_ptr<RegisteredKeys> keys = std::make_shared<RegisteredKeys>();
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::vector<std::string> log;
    InputHandler handler{sink, keys, [this](const std::string& line) { log.push_back(line); }};
};

void poison(RegisteredKeys& keys) {
    EXPECT_THROW(keys.modify([](RegisteredKeys::Names&) { throw std::runtime_error("holder failed"); }),
                 std::runtime_error);
    ASSERT_TRUE(keys.poisoned());
}

TEST(ReportKey, ModifiersAlwaysOtherKeysOnlyWhenRegistered) {
    RegisteredKeys keys;
    keys.replace({"KeyV", "NotAKey"});
    struct Case {
        const char* name;
        bool reported;
    };
    const Case cases[] = {
        {"ShiftLeft", true}, {"ShiftRight", true}, {"ControlLeft", true}, {"ControlRight", true},
        {"AltLeft", true}, {"AltRight", true}, {"MetaLeft", true}, {"MetaRight", true},
        {"KeyV", true}, {"KeyB", false}, {"Enter", false}, {"NumpadEnter", false}, {"", false},
    };
    for (const auto& c : cases) {
        for (bool pressed : {true, false}) {
            auto r = report_key(c.name, pressed, keys);
            if (c.reported) EXPECT_EQ(r, (KeyReport{c.name, pressed})) << c.name;
            else EXPECT_FALSE(r) << c.name;
        }
    }
}

TEST(ReportKey, AKeyWithoutANameIsNeverReportedEvenIfTheEmptyNameIsRegistered) {
    RegisteredKeys keys;
    keys.replace({""});
    EXPECT_FALSE(report_key("", true, keys));
}

TEST(ReportMouse, EveryButtonButThePrimary) {
    const std::pair<std::optional<int>, bool> cases[] = {
        {0, false}, {std::nullopt, false}, {-1, false}, {1, true}, {2, true}, {3, true}, {4, true}, {8, true}};
    for (const auto& [button, reported] : cases) {
        for (bool pressed : {true, false}) {
            auto r = report_mouse(button, pressed);
            if (reported) EXPECT_EQ(r, (MouseReport{*button, pressed}));
            else EXPECT_FALSE(r) << button.value_or(-99);
        }
    }
}

TEST(InputHandler, EmitsTheEventsOfTheInterface) {
    Fixture f;
    f.keys->replace({"KeyV"});
    f.handler.key("KeyV", true);
    f.handler.key("KeyB", true);
    f.handler.key("ShiftLeft", false);
    f.handler.mouse(0, true);
    f.handler.mouse(std::nullopt, true);
    f.handler.mouse(3, true);
    f.handler.mouse(2, false);
    EXPECT_EQ(f.sink->events, (std::vector<std::string>{
                                  R"(global-key {"code":"KeyV","pressed":true})",
                                  R"(global-key {"code":"ShiftLeft","pressed":false})",
                                  R"(global-mouse {"button":3,"pressed":true})",
                                  R"(global-mouse {"button":2,"pressed":false})",
                              }));
    EXPECT_TRUE(f.log.empty());
}

TEST(InputHandler, RepeatedPressesOfAHeldKeyArePassedOn) {
    Fixture f;
    f.keys->replace({"Backquote"});
    for (int i = 0; i < 3; ++i) f.handler.key("Backquote", true);
    f.handler.key("Backquote", false);
    const std::string press = R"(global-key {"code":"Backquote","pressed":true})";
    EXPECT_EQ(f.sink->events, (std::vector<std::string>{press, press, press,
                                                        R"(global-key {"code":"Backquote","pressed":false})"}));
}

TEST(InputHandler, EachTransitionIsReportedOnce) {
    const std::string shift_down = R"(global-key {"code":"ShiftLeft","pressed":true})";
    const std::string shift_up = R"(global-key {"code":"ShiftLeft","pressed":false})";
    const std::string v_down = R"(global-key {"code":"KeyV","pressed":true})";
    const std::string v_up = R"(global-key {"code":"KeyV","pressed":false})";
    const std::string back_down = R"(global-mouse {"button":3,"pressed":true})";
    const std::string back_up = R"(global-mouse {"button":3,"pressed":false})";
    struct Input {
        const char* key;  // nullptr: the back button
        bool pressed;
    };
    struct Case {
        const char* name;
        std::vector<Input> inputs;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a modifier released twice", {{"ShiftLeft", true}, {"ShiftLeft", false}, {"ShiftLeft", false}},
         {shift_down, shift_up}},
        {"released twice, then pressed again", {{"ShiftLeft", true}, {"ShiftLeft", false}, {"ShiftLeft", false},
                                                {"ShiftLeft", true}, {"ShiftLeft", false}},
         {shift_down, shift_up, shift_down, shift_up}},
        {"a registered key released twice", {{"KeyV", true}, {"KeyV", false}, {"KeyV", false}}, {v_down, v_up}},
        {"a button released twice", {{nullptr, true}, {nullptr, false}, {nullptr, false}}, {back_down, back_up}},
        {"held down before the hook started: the first release passes", {{"ShiftLeft", false}, {"ShiftLeft", false}},
         {shift_up}},
        {"repeats of a held key pass", {{"KeyV", true}, {"KeyV", true}, {"KeyV", false}}, {v_down, v_down, v_up}},
        {"keys are apart: one's release does not hide another's",
         {{"ShiftLeft", true}, {"KeyV", true}, {"ShiftLeft", false}, {"KeyV", false}, {"ShiftLeft", false}},
         {shift_down, v_down, shift_up, v_up}},
        {"an unregistered key leaves no trace", {{"KeyB", true}, {"KeyB", false}, {"KeyB", false}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.keys->replace({"KeyV"});
        for (const auto& input : c.inputs) {
            if (input.key) f.handler.key(input.key, input.pressed);
            else f.handler.mouse(3, input.pressed);
        }
        EXPECT_EQ(f.sink->events, c.expected);
    }
}

TEST(InputHandler, RegisteringAgainReplacesTheSet) {
    Fixture f;
    f.keys->replace({"KeyV"});
    f.keys->replace({"KeyB"});
    for (const char* name : {"KeyV", "KeyB"}) f.handler.key(name, true);
    EXPECT_EQ(f.sink->events, (std::vector<std::string>{R"(global-key {"code":"KeyB","pressed":true})"}));
    f.keys->clear();
    f.handler.key("KeyB", true);
    EXPECT_EQ(f.sink->events.size(), 1U);
}

TEST(InputHandler, AFailingInputIsDroppedWithALineAndTheNextIsHandled) {
    Fixture f;
    f.sink->fail_on = R"({"code":"ShiftLeft","pressed":true})";
    f.handler.key("ShiftLeft", true);
    f.handler.key("ShiftLeft", false);
    EXPECT_EQ(f.log, (std::vector<std::string>{"[zefra] input callback failed, event dropped: window gone"}));
    EXPECT_EQ(f.sink->events, (std::vector<std::string>{R"(global-key {"code":"ShiftLeft","pressed":false})"}));
}

TEST(InputHandler, APoisonedSetLeavesModifiersAndButtonsOnly) {
    Fixture f;
    f.keys->replace({"KeyV"});
    poison(*f.keys);
    f.keys->replace({"KeyB"});
    for (const char* name : {"KeyV", "KeyB", "AltRight"}) f.handler.key(name, true);
    f.handler.mouse(1, true);
    EXPECT_EQ(f.sink->events, (std::vector<std::string>{R"(global-key {"code":"AltRight","pressed":true})",
                                                        R"(global-mouse {"button":1,"pressed":true})"}));
}

TEST(RegisteredKeys, APoisonedSetStaysPoisonedAndUnchangeable) {
    RegisteredKeys keys;
    keys.replace({"KeyV"});
    poison(keys);
    int ran = 0;
    keys.modify([&ran](RegisteredKeys::Names&) { ++ran; });
    keys.clear();
    keys.replace({"KeyV"});
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(keys.poisoned());
    EXPECT_FALSE(keys.contains("KeyV"));
}

}  // namespace
}  // namespace zefra::input
