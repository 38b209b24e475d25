/*
 * Tests command routing together with argument decoding and the key registration commands.
 * make_dispatcher builds a dispatcher over a call counter and a key set owned by the test, so that
 * each test can invoke a command by name and then look at the result, the counter and the set.
 * Refused calls must leave both untouched.
 */
#include "commands/dispatcher.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "commands/args.h"
#include "input/input_commands.h"

namespace zefra {
namespace {

using input::RegisteredKeys;

// The real key registration commands beside stand-ins for two others.
Dispatcher make_dispatcher(int* calls, RegisteredKeys& keys) {
    // The handlers work on the caller's counter and key set, so both must outlive the dispatcher.
    Dispatcher d;
    input::register_input_commands(d, keys);
    d.add("bridge_set_lan_mode", [calls](const Json& a) {
        bool enabled = args::boolean(a, "enabled");
        auto intent = args::string(a, "intentToken");
        // Counted after both arguments are decoded, so a count of 0 shows that decoding stopped
        // the handler before its effect.
        ++*calls;
        return CommandResult::success(Json{{"enabled", enabled}, {"intent", intent}});
    });
    d.add("auth_token_get", [](const Json&) { return CommandResult::success(nullptr); });
    return d;
}

TEST(Dispatcher, UnknownNamesAreRefusedWithTheNameAsSent) {
    int calls = 0;
    RegisteredKeys keys;
    auto d = make_dispatcher(&calls, keys);
    // Near misses of registered names: other letter case and a trailing space must not match, as
    // names are neither folded nor trimmed. The empty name gives "command  not found" with two
    // spaces.
    for (std::string name : {"Auth_Token_Get", "AUTH_TOKEN_GET", "auth_token_get ", "Register_Global_Keys", "", "nope"}) {
        auto r = d.invoke(name, Json::object());
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "command " + name + " not found");
    }
}

TEST(Dispatcher, KnownCommandWithoutResultResolvesNull) {
    int calls = 0;
    RegisteredKeys keys;
    auto r = make_dispatcher(&calls, keys).invoke("auth_token_get", Json::object());
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.value.is_null());
}

TEST(Dispatcher, BadArgumentsAreRefusedBeforeTheHandlerActs) {
    struct Case {
        const char* command;
        Json args;
        const char* error;
    };
    // A braced list becomes a JSON object when every element is a pair that starts with a string,
    // and an array otherwise. So {{"codes", {"KeyA", 5}}} is an object whose "codes" is the array
    // ["KeyA", 5].
    const Case cases[] = {
        {"register_global_keys", {{"codes", "KeyA"}},
         "invalid args `codes` for command `register_global_keys`: invalid type: string \"KeyA\", expected a sequence"},
        {"register_global_keys", Json::object(),
         "invalid args `codes` for command `register_global_keys`: missing field `codes`"},
        {"register_global_keys", {{"codes", {"KeyA", 5}}},
         "invalid args `codes` for command `register_global_keys`: invalid type: integer `5`, expected a string"},
        {"register_global_keys", nullptr,
         "invalid args `codes` for command `register_global_keys`: missing field `codes`"},
        {"bridge_set_lan_mode", {{"enabled", true}},
         "invalid args `intentToken` for command `bridge_set_lan_mode`: missing field `intentToken`"},
        {"bridge_set_lan_mode", {{"enabled", "true"}, {"intentToken", "1"}},
         "invalid args `enabled` for command `bridge_set_lan_mode`: invalid type: string \"true\", expected a boolean"},
        {"bridge_set_lan_mode", {{"enabled", true}, {"intentToken", 12}},
         "invalid args `intentToken` for command `bridge_set_lan_mode`: invalid type: integer `12`, expected a string"},
    };
    // Counter and key set are made anew for each case, so that one case cannot hide or cause a
    // failure in the next.
    for (const auto& c : cases) {
        int calls = 0;
        RegisteredKeys keys;
        // With KeyQ set beforehand, a handler that emptied the set before decoding would be
        // caught. The check for KeyA catches the opposite: in the list with "KeyA" and 5 the first
        // item is valid, yet it must not be registered.
        keys.replace({"KeyQ"});
        auto r = make_dispatcher(&calls, keys).invoke(c.command, c.args);
        EXPECT_FALSE(r.ok) << c.args.dump();
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(calls, 0) << "handler ran for " << c.args.dump();
        EXPECT_TRUE(keys.contains("KeyQ")) << "registered keys changed by " << c.args.dump();
        EXPECT_FALSE(keys.contains("KeyA")) << "registered keys changed by " << c.args.dump();
    }
}

TEST(Dispatcher, WellFormedArgumentsReachTheHandler) {
    int calls = 0;
    RegisteredKeys keys;
    auto d = make_dispatcher(&calls, keys);
    // The handler takes no "extra" argument; an unknown key must not cause a refusal.
    auto r = d.invoke("register_global_keys", {{"codes", {"KeyA", "F1"}}, {"extra", 1}});
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.value.is_null());
    EXPECT_TRUE(keys.contains("KeyA"));
    EXPECT_TRUE(keys.contains("F1"));
    r = d.invoke("bridge_set_lan_mode", {{"enabled", false}, {"intentToken", "007"}});
    ASSERT_TRUE(r.ok);
    // The parentheses around the Json value are needed because the macro would otherwise split its
    // arguments at the commas inside the braces. The string "007" must keep its zeros.
    EXPECT_EQ(r.value, (Json{{"enabled", false}, {"intent", "007"}}));
    // The count is 1 after two calls because the key registration command does not touch this
    // counter.
    EXPECT_EQ(calls, 1);
}

TEST(GlobalKeyCommands, RegisterReplacesTheWholeSetAndUnregisterEmptiesIt) {
    int calls = 0;
    RegisteredKeys keys;
    auto d = make_dispatcher(&calls, keys);
    // Probes a fixed list of names and returns those present, in the order of that list. The
    // expected lists below must use the same order, and a name added to the steps must be added
    // here to be seen.
    auto registered = [&keys] {
        std::vector<std::string> out;
        for (const char* name : {"KeyV", "KeyB", "F1", "NotAKey"})
            if (keys.contains(name)) out.emplace_back(name);
        return out;
    };
    struct Step {
        const char* command;
        Json args;
        std::vector<std::string> after;
    };
    // The steps share one key set, so each starts from what the one before it left. The second
    // step proves replacement: KeyB is expected alone, although KeyV was registered just before.
    const Step steps[] = {
        {"register_global_keys", {{"codes", {"KeyV"}}}, {"KeyV"}},
        {"register_global_keys", {{"codes", {"KeyB"}}}, {"KeyB"}},
        // names outside the key table are kept; repeats are harmless
        {"register_global_keys", {{"codes", {"F1", "NotAKey", "F1"}}}, {"F1", "NotAKey"}},
        {"register_global_keys", {{"codes", Json::array()}}, {}},
        {"register_global_keys", {{"codes", {"KeyV", "KeyB"}}}, {"KeyV", "KeyB"}},
        // arguments it does not take are ignored
        {"unregister_all_global_keys", {{"codes", 5}}, {}},
        {"register_global_keys", {{"codes", {"KeyB"}}}, {"KeyB"}},
        {"unregister_all_global_keys", nullptr, {}},
        {"unregister_all_global_keys", Json::object(), {}},
    };
    for (const auto& s : steps) {
        auto r = d.invoke(s.command, s.args);
        // Ends the test at the first refused step, since the later expectations build on it.
        ASSERT_TRUE(r.ok) << s.command << " " << s.args.dump() << ": " << r.error;
        EXPECT_TRUE(r.value.is_null());
        EXPECT_EQ(registered(), s.after) << "after " << s.command << " " << s.args.dump();
    }
}

TEST(GlobalKeyCommands, OnAPoisonedSetBothResolveNullAndTheSetStaysPoisoned) {
    int calls = 0;
    RegisteredKeys keys;
    auto d = make_dispatcher(&calls, keys);
    ASSERT_TRUE(d.invoke("register_global_keys", {{"codes", {"KeyV"}}}).ok);
    // The callback changes the set and then throws. The exception must reach the caller, and the
    // set must count as poisoned from then on.
    EXPECT_THROW(keys.modify([](RegisteredKeys::Names& names) {
        names.insert("KeyB");
        throw std::runtime_error("holder failed");
    }),
                 std::runtime_error);
    // The first pair spells out its type so that the element type of the list can be deduced; the
    // second is converted to it.
    for (const auto& [command, args] : {std::pair<const char*, Json>{"register_global_keys", {{"codes", {"KeyB"}}}},
                                        {"unregister_all_global_keys", Json::object()}}) {
        auto r = d.invoke(command, args);
        ASSERT_TRUE(r.ok) << command;
        EXPECT_TRUE(r.value.is_null()) << command;
    }
    // Success above does not mean that the keys changed. A poisoned set reports no key as
    // registered: neither KeyV from before the failure, nor KeyB, which both the callback and the
    // later command tried to add.
    EXPECT_TRUE(keys.poisoned());
    EXPECT_FALSE(keys.contains("KeyV"));
    EXPECT_FALSE(keys.contains("KeyB"));
    // Argument errors are still reported as such.
    auto r = d.invoke("register_global_keys", {{"codes", "KeyB"}});
    EXPECT_FALSE(r.ok);
}

TEST(Dispatcher, RegisteringANameTwiceIsAProgrammingError) {
    Dispatcher d;
    d.add("x", [](const Json&) { return CommandResult::success(); });
    // The second handler does the same as the first and is still refused, because the name alone
    // decides.
    EXPECT_THROW(d.add("x", [](const Json&) { return CommandResult::success(); }), std::logic_error);
}

}  // namespace
}  // namespace zefra
