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
        RequestCase{"mute toggle", R"({"v":1,"t":"mute.toggle","d":{},"id":"cli-1"})"},
        RequestCase{"mute on", R"({"v":1,"t":"mute.set","d":{"value":true},"id":"cli-1"})"},
        RequestCase{"mute off", R"({"v":1,"t":"mute.set","d":{"value":false},"id":"cli-1"})"},
        RequestCase{"deafen toggle", R"({"v":1,"t":"deafen.toggle","d":{},"id":"cli-1"})"},
        RequestCase{"deafen on", R"({"v":1,"t":"deafen.set","d":{"value":true},"id":"cli-1"})"},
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
                    R"({"v":1,"t":"mute.toggle","d":{},"id":"cli-1"})"}));

class BadArgs : public ::testing::TestWithParam<const char*> {};

TEST_P(BadArgs, AreUsageErrors) {
    auto parsed = parse_args(split(GetParam()));
    EXPECT_TRUE(std::holds_alternative<UsageError>(parsed)) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Cli, BadArgs,
                         ::testing::Values("", "mute", "mute maybe", "mute toggle extra", "deafen", "ptt press",
                                           "room join", "room leave now", "channel select", "channel r1",
                                           "whisper start", "whisper all", "whisper all go", "volume input",
                                           "volume input loud", "volume input 1e999", "volume user u1",
                                           "volume user u1 x", "volume master 1", "gate", "gate --enabled yes",
                                           "gate --threshold low", "gate extra --enabled true", "fly",
                                           "watch now", "watch --port 48799", "mute on --hello",
                                           "mute on --threshold 3", "mute on --pin 123456",
                                           "pair --pin 123456", "pair --host 10.0.0.1", "pair --host 10.0.0.1 --pin 12345",
                                           "pair --host 10.0.0.1 --pin 12345a", "pair --host 10.0.0.1 --pin 1234567",
                                           "--host 10.0.0.1 --port 0 watch", "--host 10.0.0.1 --port 70000 watch",
                                           "--host 10.0.0.1 --port 4x watch", "--wait-ms -1 mute on",
                                           "--wait-ms", "--host", "--frobnicate watch",
                                           "--host 10.0.0.1 --host 10.0.0.2 watch"));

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
