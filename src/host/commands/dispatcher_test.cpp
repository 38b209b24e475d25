#include "commands/dispatcher.h"

#include <gtest/gtest.h>

#include "commands/args.h"

namespace zefra {
namespace {

Dispatcher make_dispatcher(int* calls) {
    Dispatcher d;
    d.add("register_global_keys", [calls](const Json& a) {
        auto codes = args::string_list(a, "codes");
        ++*calls;
        return CommandResult::success(codes.size());
    });
    d.add("bridge_set_lan_mode", [calls](const Json& a) {
        bool enabled = args::boolean(a, "enabled");
        auto intent = args::string(a, "intentToken");
        ++*calls;
        return CommandResult::success(Json{{"enabled", enabled}, {"intent", intent}});
    });
    d.add("auth_token_get", [](const Json&) { return CommandResult::success(nullptr); });
    return d;
}

TEST(Dispatcher, UnknownNamesAreRefusedWithTheNameAsSent) {
    int calls = 0;
    auto d = make_dispatcher(&calls);
    for (std::string name : {"Auth_Token_Get", "AUTH_TOKEN_GET", "auth_token_get ", "", "nope"}) {
        auto r = d.invoke(name, Json::object());
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "command " + name + " not found");
    }
}

TEST(Dispatcher, KnownCommandWithoutResultResolvesNull) {
    int calls = 0;
    auto r = make_dispatcher(&calls).invoke("auth_token_get", Json::object());
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.value.is_null());
}

TEST(Dispatcher, BadArgumentsAreRefusedBeforeTheHandlerActs) {
    struct Case {
        const char* command;
        Json args;
        const char* error;
    };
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
    for (const auto& c : cases) {
        int calls = 0;
        auto r = make_dispatcher(&calls).invoke(c.command, c.args);
        EXPECT_FALSE(r.ok) << c.args.dump();
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(calls, 0) << "handler ran for " << c.args.dump();
    }
}

TEST(Dispatcher, WellFormedArgumentsReachTheHandler) {
    int calls = 0;
    auto d = make_dispatcher(&calls);
    auto r = d.invoke("register_global_keys", {{"codes", {"KeyA", "F1"}}, {"extra", 1}});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value, 2);
    r = d.invoke("bridge_set_lan_mode", {{"enabled", false}, {"intentToken", "007"}});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value, (Json{{"enabled", false}, {"intent", "007"}}));
    EXPECT_EQ(calls, 2);
}

TEST(Dispatcher, RegisteringANameTwiceIsAProgrammingError) {
    Dispatcher d;
    d.add("x", [](const Json&) { return CommandResult::success(); });
    EXPECT_THROW(d.add("x", [](const Json&) { return CommandResult::success(); }), std::logic_error);
}

}  // namespace
}  // namespace zefra
