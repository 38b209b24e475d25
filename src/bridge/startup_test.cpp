// The bridge's start-up in the host: whatever happens, the interface finds the seven commands.
#include <stdexcept>

#include "commands.h"
#include "startup.h"
#include "test_support.h"

namespace zefra::bridge::testing {
namespace {

const char* const kCommandNames[] = {"bridge_send",         "bridge_connected_count", "bridge_get_pairing_info",
                                     "bridge_request_lan_toggle_intent", "bridge_set_lan_mode",
                                     "bridge_rotate_pin",   "bridge_revoke_token"};

TEST(BridgeStartup, AStartedBridgeGetsItsCommands) {
    ScratchFolder folder;
    LogLines log;
    BridgeOptions options;
    options.folder = folder.path();
    options.log = log.sink();
    Dispatcher commands;
    auto fatal = start_bridge_with_commands(commands, [&] { return prepare_bridge(nullptr, options); }, log.sink());
    EXPECT_EQ(fatal, std::nullopt);
    for (const char* name : kCommandNames) EXPECT_TRUE(commands.has(name)) << name;
    auto info = commands.invoke("bridge_get_pairing_info", Json::object());
    ASSERT_TRUE(info.ok) << info.error;
    EXPECT_EQ(info.value.at("lan_mode"), false);
    for (const auto& line : log.lines.snapshot()) EXPECT_EQ(line.find("failed to start"), std::string::npos) << line;
}

TEST(BridgeStartup, AFailedStartLeavesTheCommandsAnsweringAsABridgeThatIsOff) {
    LogLines log;
    Dispatcher commands;
    auto fatal = start_bridge_with_commands(
        commands, []() -> std::shared_ptr<BridgeState> { throw std::runtime_error("libsodium could not be initialised"); },
        log.sink());
    EXPECT_EQ(fatal, std::nullopt);  // the host runs on without its bridge
    EXPECT_TRUE(log.has("[bridge] failed to start: libsodium could not be initialised"));

    const std::string off = "bridge start: libsodium could not be initialised";
    struct Case {
        std::string name;
        Json args;
        CommandResult expected;
    };
    const Case cases[] = {
        {"bridge_send", {{"msg", "{}"}}, CommandResult::success(nullptr)},
        {"bridge_connected_count", Json::object(), CommandResult::success(0)},
        {"bridge_get_pairing_info", Json::object(), CommandResult::failure(off)},
        {"bridge_request_lan_toggle_intent", Json::object(), CommandResult::failure(off)},
        {"bridge_set_lan_mode", {{"enabled", true}, {"intentToken", "1"}}, CommandResult::failure(off)},
        {"bridge_rotate_pin", {{"intentToken", "1"}}, CommandResult::failure(off)},
        {"bridge_revoke_token", {{"token", "abc"}}, CommandResult::failure(off)},
        // Arguments are checked as on a running bridge.
        {"bridge_send", {{"msg", 5}},
         CommandResult::failure("invalid args `msg` for command `bridge_send`: invalid type: integer `5`, expected a string")},
        {"bridge_set_lan_mode", {{"enabled", true}},
         CommandResult::failure("invalid args `intentToken` for command `bridge_set_lan_mode`: missing field `intentToken`")},
        {"bridge_rotate_pin", Json::object(),
         CommandResult::failure("invalid args `intentToken` for command `bridge_rotate_pin`: missing field `intentToken`")},
        {"bridge_revoke_token", {{"token", false}},
         CommandResult::failure("invalid args `token` for command `bridge_revoke_token`: invalid type: boolean `false`, expected a string")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " " + c.args.dump());
        auto result = commands.invoke(c.name, c.args);
        EXPECT_EQ(result.ok, c.expected.ok);
        EXPECT_EQ(result.value, c.expected.value);
        EXPECT_EQ(result.error, c.expected.error);
    }
}

TEST(BridgeStartup, ABridgeThreadThatCannotBeCreatedIsFatal) {
    LogLines log;
    Dispatcher commands;
    auto fatal = start_bridge_with_commands(
        commands,
        []() -> std::shared_ptr<BridgeState> {
            throw BridgeThreadError(std::make_error_code(std::errc::resource_unavailable_try_again), "bridge thread");
        },
        log.sink());
    ASSERT_TRUE(fatal.has_value());
    EXPECT_EQ(fatal->rfind("bridge thread: ", 0), 0u) << *fatal;
    EXPECT_TRUE(log.has("[bridge] failed to start: " + *fatal));
}

}  // namespace
}  // namespace zefra::bridge::testing
