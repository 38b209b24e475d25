#include "cli.h"

#include <gtest/gtest.h>

#include "messages.h"

namespace zefra::companion {
namespace {

using common::Json;

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> out;
    std::string word;
    for (char c : line) {
        if (c == ' ') {
            if (!word.empty()) out.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) out.push_back(word);
    return out;
}

struct RequestCase {
    const char* args;
    const char* expected;  // the whole envelope
};

class RequestArgs : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestArgs, BuildEnvelopeWithTheRequestId) {
    auto parsed = parse_args(split(GetParam().args));
    ASSERT_TRUE(std::holds_alternative<Plan>(parsed)) << std::get<UsageError>(parsed).message;
    const auto& plan = std::get<Plan>(parsed);
    EXPECT_EQ(plan.command, Command::Request);
    EXPECT_EQ(plan.request, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, RequestArgs,
    ::testing::Values(
        // Named by what they do: "mute" is the open-microphone mode flag, "deafen" the microphone mute.
        RequestCase{"mode open", R"({"v":1,"t":"mute.set","d":{"value":true},"id":"cli-1"})"},
        RequestCase{"mode ptt", R"({"v":1,"t":"mute.set","d":{"value":false},"id":"cli-1"})"},
        RequestCase{"mode toggle", R"({"v":1,"t":"mute.toggle","d":{},"id":"cli-1"})"},
        RequestCase{"mic off", R"({"v":1,"t":"deafen.set","d":{"value":true},"id":"cli-1"})"},
        RequestCase{"mic on", R"({"v":1,"t":"deafen.set","d":{"value":false},"id":"cli-1"})"},
        RequestCase{"mic toggle", R"({"v":1,"t":"deafen.toggle","d":{},"id":"cli-1"})"},
        // The protocol's own words, kept as aliases.
        RequestCase{"mute toggle", R"({"v":1,"t":"mute.toggle","d":{},"id":"cli-1"})"},
        RequestCase{"mute on", R"({"v":1,"t":"mute.set","d":{"value":true},"id":"cli-1"})"},
        RequestCase{"mute off", R"({"v":1,"t":"mute.set","d":{"value":false},"id":"cli-1"})"},
        RequestCase{"deafen toggle", R"({"v":1,"t":"deafen.toggle","d":{},"id":"cli-1"})"},
        RequestCase{"deafen on", R"({"v":1,"t":"deafen.set","d":{"value":true},"id":"cli-1"})"},
        RequestCase{"deafen off", R"({"v":1,"t":"deafen.set","d":{"value":false},"id":"cli-1"})"},
        RequestCase{"ptt hold", R"({"v":1,"t":"ptt.set","d":{"held":true},"id":"cli-1"})"},
        RequestCase{"ptt release", R"({"v":1,"t":"ptt.set","d":{"held":false},"id":"cli-1"})"},
        RequestCase{"room join r-7", R"({"v":1,"t":"room.join","d":{"roomId":"r-7"},"id":"cli-1"})"},
        RequestCase{"room leave", R"({"v":1,"t":"room.leave","d":{},"id":"cli-1"})"},
        RequestCase{"channel select 42", R"({"v":1,"t":"channel.select","d":{"channelId":"42"},"id":"cli-1"})"},
        RequestCase{"whisper start r1", R"({"v":1,"t":"whisper.start","d":{"roomId":"r1"},"id":"cli-1"})"},
        RequestCase{"whisper stop r1", R"({"v":1,"t":"whisper.stop","d":{"roomId":"r1"},"id":"cli-1"})"},
        RequestCase{"whisper all start", R"({"v":1,"t":"whisper.all.start","d":{},"id":"cli-1"})"},
        RequestCase{"whisper all stop", R"({"v":1,"t":"whisper.all.stop","d":{},"id":"cli-1"})"},
        RequestCase{"volume input 1.5", R"({"v":1,"t":"volume.input.set","d":{"value":1.5},"id":"cli-1"})"},
        RequestCase{"volume output 0", R"({"v":1,"t":"volume.output.set","d":{"value":0.0},"id":"cli-1"})"},
        RequestCase{"volume user u9 3", R"({"v":1,"t":"volume.user.set","d":{"userId":"u9","value":3.0},"id":"cli-1"})"},
        RequestCase{"gate --enabled false", R"({"v":1,"t":"gate.set","d":{"enabled":false},"id":"cli-1"})"},
        RequestCase{"gate --threshold -80", R"({"v":1,"t":"gate.set","d":{"threshold":-80.0},"id":"cli-1"})"},
        RequestCase{"gate --threshold -12.5 --enabled true",
                    R"({"v":1,"t":"gate.set","d":{"enabled":true,"threshold":-12.5},"id":"cli-1"})"},
        // Options may come before the command.
        RequestCase{"--host 10.1.0.1 --port 48800 --wait-ms 50 mute toggle",
                    R"({"v":1,"t":"mute.toggle","d":{},"id":"cli-1"})"},
        RequestCase{"mode ptt --host 10.1.0.1", R"({"v":1,"t":"mute.set","d":{"value":false},"id":"cli-1"})"}));

class BadArgs : public ::testing::TestWithParam<const char*> {};

TEST_P(BadArgs, AreUsageErrors) {
    auto parsed = parse_args(split(GetParam()));
    EXPECT_TRUE(std::holds_alternative<UsageError>(parsed)) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(
    Cli, BadArgs,
    ::testing::Values("", "mode", "mode loud", "mode on", "mode off", "mode ptt open", "mic", "mic open", "mic ptt",
                      "mic muted", "mic on off", "mute ptt", "deafen open", "mode open --hello",
                      "mic off --enabled true", "MODE ptt", "-x", "mute", "mute maybe", "mute toggle extra", "deafen",
                      "ptt press", "room join", "room leave now", "channel select", "channel r1", "whisper start",
                      "whisper all", "whisper all go", "volume input", "volume input loud", "volume input 1e999",
                      "volume user u1", "volume user u1 x", "volume master 1", "gate", "gate --enabled yes",
                      "gate --threshold low", "gate extra --enabled true", "fly", "watch now", "watch --port 48799",
                      "mute on --hello", "mute on --threshold 3", "mute on --pin 123456", "pair --pin 123456",
                      "pair --host 10.0.0.1", "pair --host 10.0.0.1 --pin 12345", "pair --host 10.0.0.1 --pin 12345a",
                      "pair --host 10.0.0.1 --pin 1234567", "--host 10.0.0.1 --port 0 watch",
                      "--host 10.0.0.1 --port 70000 watch", "--host 10.0.0.1 --port 4x watch", "--wait-ms -1 mute on",
                      "--wait-ms", "--host", "--frobnicate watch", "--host 10.0.0.1 --host 10.0.0.2 watch"));

TEST(Cli, UnknownCommandsAreNamedAsSuch) {
    struct Case {
        const char* args;
        const char* message;
    };
    const Case cases[] = {
        {"fly", "unknown command fly"},
        {"unmute on", "unknown command unmute"},
        {"-x", "unknown command -x"},
        {"mode loud", "bad arguments for mode"},
        {"mic", "bad arguments for mic"},
        {"deafen maybe", "bad arguments for deafen"},
        {"", "no command"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_args(split(c.args));
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << c.args;
        EXPECT_EQ(std::get<UsageError>(parsed).message, c.message) << c.args;
    }
}

TEST(Cli, HelpWinsOverEverythingElse) {
    for (const char* args : {"--help", "-h", "mute on --help", "--host 10.0.0.1 -h", "fly -h", "-h --frobnicate",
                             "--wait-ms 5 mode loud --help"}) {
        auto parsed = parse_args(split(args));
        ASSERT_TRUE(std::holds_alternative<Plan>(parsed)) << args;
        EXPECT_EQ(std::get<Plan>(parsed).command, Command::Help) << args;
    }
    // As an option's value it is just a value.
    auto pair = parse_args(split("pair --host 10.0.0.1 --pin 123456 --label -h"));
    ASSERT_TRUE(std::holds_alternative<Plan>(pair));
    EXPECT_EQ(std::get<Plan>(pair).command, Command::Pair);
    EXPECT_EQ(std::get<Plan>(pair).label, "-h");
}

// Every command has a line of its own in the help, and each one listed is a command the parser
// knows: given a wrong argument it reports bad arguments, not an unknown command.
TEST(Cli, HelpListsEveryCommand) {
    const std::string text = usage();
    EXPECT_EQ(text.rfind("usage: zefra-companion ", 0), 0U);
    for (const char* word :
         {"watch", "pair", "mode", "mic", "ptt", "room", "channel", "whisper", "volume", "gate", "mute", "deafen"}) {
        EXPECT_NE(text.find(std::string("\n  ") + word + " "), std::string::npos) << word;
        auto parsed = parse_args({word, "no-such-argument"});
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << word;
        EXPECT_EQ(std::get<UsageError>(parsed).message.rfind("unknown command", 0), std::string::npos) << word;
    }
    for (const char* words : {"\n  mode ptt|open|toggle ", "\n  mic on|off|toggle ", "\n  mute on|off|toggle ",
                              "\n  deafen on|off|toggle ", "= mode open|ptt|toggle", "= mic off|on|toggle",
                              "\n  --host HOST [--port N] ", "\n  --wait-ms N ", "--help | -h"})
        EXPECT_NE(text.find(words), std::string::npos) << words;
}

TEST(Cli, WatchAndPairPlans) {
    auto watch = std::get<Plan>(parse_args(split("watch --hello")));
    EXPECT_EQ(watch.command, Command::Watch);
    EXPECT_TRUE(watch.hello);
    EXPECT_FALSE(watch.host);

    auto plain = std::get<Plan>(parse_args(split("watch")));
    EXPECT_FALSE(plain.hello);
    EXPECT_EQ(plain.wait_ms, kDefaultWaitMs);

    auto pair = std::get<Plan>(parse_args(split("pair --host 10.9.0.1 --pin 012345 --label Tablet --port 48801")));
    EXPECT_EQ(pair.command, Command::Pair);
    EXPECT_EQ(pair.host, "10.9.0.1");
    EXPECT_EQ(pair.port, 48801);
    EXPECT_EQ(pair.pin, "012345");  // leading zero kept: the bridge compares text
    EXPECT_EQ(pair.label, "Tablet");

    auto unlabeled = std::get<Plan>(parse_args(split("pair --host 10.9.0.1 --pin 999999")));
    EXPECT_FALSE(unlabeled.label);
    EXPECT_FALSE(unlabeled.port);

    auto waited = std::get<Plan>(parse_args(split("--wait-ms 0 room leave")));
    EXPECT_EQ(waited.wait_ms, 0);
}

// The bridge's own parsers accept what the command line sends first.
TEST(Cli, FirstMessagesParseOnTheBridge) {
    auto pair = bridge::parse_auth_message(pair_message("004217", std::string("Tablet \"A\"")));
    const auto* msg = std::get_if<bridge::AuthMessage>(&pair);
    ASSERT_TRUE(msg);
    const auto* request = std::get_if<bridge::PairRequest>(msg);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->pin, "004217");
    EXPECT_EQ(request->label, "Tablet \"A\"");

    auto unlabeled = bridge::parse_auth_message(pair_message("111111", std::nullopt));
    ASSERT_TRUE(std::holds_alternative<bridge::AuthMessage>(unlabeled));
    EXPECT_FALSE(std::get<bridge::PairRequest>(std::get<bridge::AuthMessage>(unlabeled)).label);

    auto auth = bridge::parse_auth_message(device_auth_message("abc123"));
    ASSERT_TRUE(std::holds_alternative<bridge::AuthMessage>(auth));
    EXPECT_EQ(std::get<bridge::AuthByToken>(std::get<bridge::AuthMessage>(auth)).token, "abc123");

    auto loopback = bridge::parse_loopback_auth(loopback_auth_message("f00d"));
    ASSERT_TRUE(std::holds_alternative<bridge::LoopbackAuth>(loopback));
    EXPECT_EQ(std::get<bridge::LoopbackAuth>(loopback).token, "f00d");
}

TEST(Cli, ClassifiesTheBridgesAnswers) {
    EXPECT_TRUE(std::holds_alternative<LoopbackAuthRequired>(classify(R"({"event":"loopback-auth-required","version":1})")));
    EXPECT_TRUE(std::holds_alternative<AuthRequired>(classify(R"({"event":"auth-required","version":1})")));
    EXPECT_TRUE(std::holds_alternative<Authed>(classify(R"({"event":"authed"})")));
    EXPECT_EQ(std::get<Paired>(classify(R"({"event":"paired","token":"0123abcd"})")).token, "0123abcd");
    EXPECT_TRUE(std::holds_alternative<OtherMessage>(classify(R"({"event":"paired"})")));
    EXPECT_EQ(std::get<AuthFailed>(classify(R"({"event":"auth-failed","reason":"wrong-pin"})")).reason, "wrong-pin");
    EXPECT_EQ(std::get<AuthFailed>(classify(R"({"event":"auth-failed"})")).reason, "unknown");
    EXPECT_TRUE(std::holds_alternative<OtherMessage>(classify(R"({"event":"something"})")));
    EXPECT_TRUE(std::holds_alternative<OtherMessage>(classify("not json")));
    EXPECT_TRUE(std::holds_alternative<OtherMessage>(classify("[1,2]")));
    EXPECT_TRUE(std::holds_alternative<OtherMessage>(classify(R"({"v":1,"t":"state.full","d":{}})")));
    EXPECT_TRUE(std::holds_alternative<OtherMessage>(classify(R"({"v":2,"t":"error","d":{"code":"x"}})")));
    EXPECT_TRUE(std::holds_alternative<OtherMessage>(classify(R"({"v":1,"t":"error","d":null})")));

    auto error = std::get<ErrorReply>(classify(
        R"({"v":1,"t":"error","d":{"code":"channel-not-found","message":"Channel nope is not in your list","refId":"cli-1"}})"));
    EXPECT_EQ(error.code, "channel-not-found");
    EXPECT_EQ(error.message, "Channel nope is not in your list");
    EXPECT_EQ(error.ref_id, Json("cli-1"));
}

TEST(Cli, OnlyAnErrorWithOurIdAnswersTheRequest) {
    struct Case {
        const char* text;
        bool answers;
    };
    const Case cases[] = {
        {R"({"v":1,"t":"error","d":{"code":"not-in-room","message":"m","refId":"cli-1"}})", true},
        {R"({"v":1,"t":"error","d":{"code":"not-in-room","message":"m","refId":"cli-2"}})", false},
        {R"({"v":1,"t":"error","d":{"code":"not-in-room","message":"m"}})", false},
        {R"({"v":1,"t":"error","d":{"code":"not-in-room","message":"m","refId":1}})", false},
        {R"({"v":1,"t":"state.patch","d":{"refId":"cli-1"}})", false},
    };
    for (const auto& c : cases) EXPECT_EQ(answers_request(classify(c.text), kRequestId), c.answers) << c.text;
}

TEST(Cli, DeviceTokensAreKeptPerHost) {
    EXPECT_FALSE(find_device_token("", "10.0.0.1"));
    EXPECT_FALSE(find_device_token("garbage", "10.0.0.1"));
    EXPECT_FALSE(find_device_token(R"({"devices":[{"host":"10.0.0.1","token":""}]})", "10.0.0.1"));

    std::string file = with_device_token("", "10.0.0.1", "aaaa", std::string("Tablet"));
    file = with_device_token(file, "10.0.0.2", "bbbb", std::nullopt);
    EXPECT_EQ(find_device_token(file, "10.0.0.1"), "aaaa");
    EXPECT_EQ(find_device_token(file, "10.0.0.2"), "bbbb");
    EXPECT_FALSE(find_device_token(file, "10.0.0.3"));

    // Pairing again replaces the host's old token and keeps the others.
    file = with_device_token(file, "10.0.0.1", "cccc", std::nullopt);
    EXPECT_EQ(find_device_token(file, "10.0.0.1"), "cccc");
    EXPECT_EQ(find_device_token(file, "10.0.0.2"), "bbbb");
    EXPECT_EQ(Json::parse(file)["devices"].size(), 2U);

    // A broken file is replaced rather than kept.
    EXPECT_EQ(find_device_token(with_device_token("{oops", "h", "dddd", std::nullopt), "h"), "dddd");
}

}  // namespace
}  // namespace zefra::companion
