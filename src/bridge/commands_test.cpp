// The bridge's commands on a prepared bridge (no listener running).
#include <fstream>

#include "commands.h"
#include "folder.h"
#include "port.h"
#include "test_support.h"

namespace zefra::bridge::testing {
namespace {

class BridgeCommands : public ::testing::Test {
protected:
    BridgeCommands() {
        BridgeOptions o;
        o.folder = folder.path() / "nested" / "zefra";
        o.clock = clock;
        o.log = log.sink();
        o.pins = [] { return 7u; };
        state = prepare_bridge(nullptr, o);
        register_bridge_commands(commands, state);
    }
    CommandResult invoke(const std::string& name, const Json& args = Json::object()) {
        return commands.invoke(name, args);
    }
    std::string intent() { return invoke("bridge_request_lan_toggle_intent").value.get<std::string>(); }
    std::filesystem::path path(const char* name) { return state->options.folder / name; }

    ScratchFolder folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    LogLines log;
    std::shared_ptr<BridgeState> state;
    Dispatcher commands;
};

TEST_F(BridgeCommands, AllSevenAreRegistered) {
    for (const char* name : {"bridge_send", "bridge_connected_count", "bridge_get_pairing_info",
                             "bridge_request_lan_toggle_intent", "bridge_set_lan_mode", "bridge_rotate_pin",
                             "bridge_revoke_token"})
        EXPECT_TRUE(commands.has(name)) << name;
}

TEST_F(BridgeCommands, SendWithoutCompanionsAndCountAnswerQuietly) {
    auto sent = invoke("bridge_send", {{"msg", "{}"}});
    ASSERT_TRUE(sent.ok);
    EXPECT_TRUE(sent.value.is_null());
    EXPECT_EQ(invoke("bridge_connected_count").value, 0);
    EXPECT_EQ(invoke("bridge_send", {{"msg", 5}}).error,
              "invalid args `msg` for command `bridge_send`: invalid type: integer `5`, expected a string");
}

TEST_F(BridgeCommands, SetLanModeWritesTheSwitchMakesAPinAndAsksForARebind) {
    ASSERT_TRUE(invoke("bridge_set_lan_mode", {{"enabled", true}, {"intentToken", intent()}}).ok);
    EXPECT_EQ(*read_file(path("bridge.json")), "{\n  \"lan_mode\": true\n}");
    EXPECT_EQ(state->restart.pending(), 1u);
    auto info = invoke("bridge_get_pairing_info").value;
    EXPECT_EQ(info, (Json{{"lan_mode", true}, {"pin", "000007"}, {"pin_remaining_secs", 60}, {"paired_devices", Json::array()}}));

    clock->advance(10500ms);
    EXPECT_EQ(invoke("bridge_get_pairing_info").value.at("pin_remaining_secs"), 49);  // rounded down

    ASSERT_TRUE(invoke("bridge_set_lan_mode", {{"enabled", false}, {"intentToken", intent()}}).ok);
    EXPECT_EQ(*read_file(path("bridge.json")), "{\n  \"lan_mode\": false\n}");
    EXPECT_EQ(state->restart.pending(), 2u);
    info = invoke("bridge_get_pairing_info").value;
    EXPECT_TRUE(info.at("pin").is_null());
    EXPECT_FALSE(info.at("lan_mode").get<bool>());
}

TEST_F(BridgeCommands, IntentLifeIsUnderSixteenWallClockSeconds) {
    auto token = intent();
    clock->advance(15999ms);
    ASSERT_TRUE(invoke("bridge_rotate_pin", {{"intentToken", token}}).error == "lan-disabled");  // consumed, LAN off

    token = intent();
    clock->advance(16s);
    EXPECT_EQ(invoke("bridge_set_lan_mode", {{"enabled", true}, {"intentToken", token}}).error, "intent-expired");
    // Still pending (not consumed): the same answer again, not "missing-intent".
    EXPECT_EQ(invoke("bridge_set_lan_mode", {{"enabled", true}, {"intentToken", token}}).error, "intent-expired");
    EXPECT_FALSE(std::filesystem::exists(path("bridge.json")));
    EXPECT_EQ(state->restart.pending(), 0u);
}

TEST_F(BridgeCommands, IntentTextRules) {
    auto token = intent();
    ASSERT_FALSE(token.empty());
    ASSERT_EQ(token.find_first_not_of("0123456789"), std::string::npos);
    std::string other = token == "1" ? "2" : "1";
    struct Case {
        std::string text, error;
    };
    const Case refused[] = {
        {"", "bad-intent-format"},
        {"+", "bad-intent-format"},
        {"-" + token, "bad-intent-format"},
        {" " + token, "bad-intent-format"},
        {token + "x", "bad-intent-format"},
        {"18446744073709551616", "bad-intent-format"},  // 2^64
        {other, "bad-intent"},
        {"0", "bad-intent"},
    };
    for (const auto& c : refused)
        EXPECT_EQ(invoke("bridge_set_lan_mode", {{"enabled", true}, {"intentToken", c.text}}).error, c.error)
            << "'" << c.text << "'";
    // None of those consumed it; "+" and leading zeros are fine.
    ASSERT_TRUE(invoke("bridge_set_lan_mode", {{"enabled", true}, {"intentToken", "+00" + token}}).ok);
    EXPECT_EQ(invoke("bridge_set_lan_mode", {{"enabled", true}, {"intentToken", "+" + token}}).error, "missing-intent");
}

TEST_F(BridgeCommands, NewerIntentReplacesThePendingOne) {
    auto older = intent();
    auto newer = intent();
    if (older != newer) {
        EXPECT_EQ(invoke("bridge_set_lan_mode", {{"enabled", true}, {"intentToken", older}}).error, "bad-intent");
    }
    EXPECT_TRUE(invoke("bridge_set_lan_mode", {{"enabled", true}, {"intentToken", newer}}).ok);
}

TEST_F(BridgeCommands, IntentWithAClockBefore1970NeverExpires) {
    clock->set_before_1970(true);
    auto token = intent();
    clock->advance(3600s);
    EXPECT_TRUE(invoke("bridge_set_lan_mode", {{"enabled", true}, {"intentToken", token}}).ok);
}

TEST_F(BridgeCommands, RotatePinWithLanModeOffConsumesTheIntent) {
    auto token = intent();
    EXPECT_EQ(invoke("bridge_rotate_pin", {{"intentToken", token}}).error, "lan-disabled");
    EXPECT_EQ(invoke("bridge_rotate_pin", {{"intentToken", token}}).error, "missing-intent");
}

TEST_F(BridgeCommands, RotatePinWithLanModeOnGivesAFreshPin) {
    ASSERT_TRUE(save_bridge_config(state->options.folder, true) == std::nullopt);
    clock->advance(30s);
    auto pin = invoke("bridge_rotate_pin", {{"intentToken", intent()}});
    ASSERT_TRUE(pin.ok) << pin.error;
    EXPECT_EQ(pin.value, "000007");
    EXPECT_EQ(invoke("bridge_get_pairing_info").value.at("pin_remaining_secs"), 60);
}

TEST_F(BridgeCommands, ArgumentErrorsComeBeforeTheIntentIsLookedAt) {
    auto token = intent();
    EXPECT_EQ(invoke("bridge_set_lan_mode", {{"enabled", true}}).error,
              "invalid args `intentToken` for command `bridge_set_lan_mode`: missing field `intentToken`");
    EXPECT_EQ(invoke("bridge_rotate_pin", {{"intentToken", 12}}).error,
              "invalid args `intentToken` for command `bridge_rotate_pin`: invalid type: integer `12`, expected a string");
    EXPECT_TRUE(invoke("bridge_set_lan_mode", {{"enabled", true}, {"intentToken", token}}).ok);
}

TEST_F(BridgeCommands, FileErrorIsReturnedAfterTheIntentIsConsumed) {
    // The bridge folder's parent is a regular file: the folder cannot be created.
    std::filesystem::remove_all(folder.path() / "nested");
    std::ofstream(folder.path() / "nested") << "not a folder";
    auto token = intent();
    auto result = invoke("bridge_set_lan_mode", {{"enabled", true}, {"intentToken", token}});
    EXPECT_EQ(result.error, std::make_error_code(std::errc::not_a_directory).message());
    EXPECT_EQ(invoke("bridge_set_lan_mode", {{"enabled", true}, {"intentToken", token}}).error, "missing-intent");
    EXPECT_EQ(state->restart.pending(), 0u);
}

TEST_F(BridgeCommands, RevokeUnknownTokenLeavesTheFileAlone) {
    std::filesystem::create_directories(state->options.folder);
    std::ofstream(path("bridge.tokens.json")) << "sentinel";
    EXPECT_EQ(invoke("bridge_revoke_token", {{"token", "abc"}}).value, false);
    EXPECT_EQ(*read_file(path("bridge.tokens.json")), "sentinel");
}

}  // namespace
}  // namespace zefra::bridge::testing
