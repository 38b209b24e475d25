// Runs against a real Secret Service: ctest starts it in a private D-Bus session
// (scripts/with-secret-service.sh).
#include "credentials/token_commands.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace zefra::credentials {
namespace {

using namespace std::string_literals;

class TokenCommands : public ::testing::Test {
protected:
    void SetUp() override {
        register_token_commands(d, platform_store());
        ASSERT_TRUE(d.invoke("auth_token_clear", Json::object()).ok);
    }
    Dispatcher d;
};

TEST_F(TokenCommands, GetOnAFreshStoreIsNull) {
    auto r = d.invoke("auth_token_get", Json::object());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.value.is_null());
}

TEST_F(TokenCommands, RoundTripsTokens) {
    const std::string tokens[] = {
        "abc",
        "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
        "t\xF0\x9F\x98\x80k\xF0\x90\x8D\x88n \xC3\xB1",  // outside the BMP and accents
        std::string(1280, 'x'),
        "\xF0\x9F\x9A\x80",
        // U+0000 is a character like any other: inside, first, last, alone.
        "ab\0cd"s,
        "\0tok"s,
        "tok\0"s,
        "\0"s,
        "\xC3\xB1\0\xF0\x9F\x98\x80"s,
    };
    for (const auto& t : tokens) {
        ASSERT_TRUE(d.invoke("auth_token_set", {{"token", t}}).ok);
        auto r = d.invoke("auth_token_get", Json::object());
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.value, t) << "token of " << t.size() << " bytes";
    }
}

// Bytes that are not UTF-8 text, also after a U+0000, are refused rather than handed out.
TEST_F(TokenCommands, GetRefusesAStoredSecretThatIsNotText) {
    auto opened = platform_store()(kTokenService, kTokenAccount);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<CredentialEntry>>(opened));
    auto& entry = *std::get<std::unique_ptr<CredentialEntry>>(opened);
    for (const std::string& bytes : {"\xFF"s, "ok\0\xFF"s, "\xC3\0\xB1"s, "\0\0\xF0\x9F"s}) {
        ASSERT_TRUE(std::holds_alternative<Nothing>(entry.set_secret(bytes)));
        auto r = d.invoke("auth_token_get", Json::object());
        ASSERT_FALSE(r.ok) << "stored " << bytes.size() << " bytes came back as text";
        EXPECT_EQ(r.error, "keyring get: stored secret is not valid text");
    }
}

TEST_F(TokenCommands, LengthLimitCountsUtf16Units) {
    ASSERT_TRUE(d.invoke("auth_token_set", {{"token", "old"}}).ok);
    std::string pairs_at_limit;  // 640 characters outside the BMP = 1280 code units
    for (int i = 0; i < 640; ++i) pairs_at_limit += "\xF0\x9F\x98\x80";
    EXPECT_TRUE(d.invoke("auth_token_set", {{"token", pairs_at_limit}}).ok);
    EXPECT_EQ(d.invoke("auth_token_get", Json::object()).value, pairs_at_limit);

    for (const std::string& too_long : {std::string(1281, 'y'), pairs_at_limit + "z"}) {
        auto r = d.invoke("auth_token_set", {{"token", too_long}});
        ASSERT_FALSE(r.ok);
        EXPECT_EQ(r.error.rfind("keyring set: ", 0), 0u) << r.error;
        // The previous secret stays.
        EXPECT_EQ(d.invoke("auth_token_get", Json::object()).value, pairs_at_limit);
    }
}

TEST_F(TokenCommands, ClearTwiceSucceeds) {
    ASSERT_TRUE(d.invoke("auth_token_set", {{"token", "abc"}}).ok);
    for (int i = 0; i < 2; ++i) {
        auto r = d.invoke("auth_token_clear", Json::object());
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_TRUE(r.value.is_null());
    }
    EXPECT_TRUE(d.invoke("auth_token_get", Json::object()).value.is_null());
}

TEST_F(TokenCommands, VisibleToSecretTool) {
    ASSERT_TRUE(d.invoke("auth_token_set", {{"token", "seen-by-secret-tool"}}).ok);
    FILE* p = popen("secret-tool lookup service zefra-voip account auth-token", "r");
    ASSERT_NE(p, nullptr);
    char buf[128] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    EXPECT_EQ(std::string(buf, n), "seen-by-secret-tool");
}

TEST(TokenCommandsArgs, SetRejectsANonStringToken) {
    Dispatcher d;
    int opened = 0;
    register_token_commands(d, [&](const std::string&, const std::string&) -> StoreResult<std::unique_ptr<CredentialEntry>> {
        ++opened;
        return StoreFailure{"unused"};
    });
    auto r = d.invoke("auth_token_set", {{"token", 42}});
    EXPECT_EQ(r.error, "invalid args `token` for command `auth_token_set`: invalid type: integer `42`, expected a string");
    EXPECT_EQ(opened, 0);
}

TEST(TokenCommandsOpen, OpenFailureIsKeyringNew) {
    Dispatcher d;
    register_token_commands(d, [](const std::string&, const std::string&) -> StoreResult<std::unique_ptr<CredentialEntry>> {
        return StoreFailure{"no entry"};
    });
    EXPECT_EQ(d.invoke("auth_token_get", Json::object()).error, "keyring new: no entry");
    EXPECT_EQ(d.invoke("auth_token_set", {{"token", "a"}}).error, "keyring new: no entry");
    EXPECT_EQ(d.invoke("auth_token_clear", Json::object()).error, "keyring new: no entry");
}

// Without any Secret Service the commands fail with their prefixes and never crash.
TEST(TokenCommandsUnavailable, ErrorsCarryTheirPrefix) {
    if (!std::getenv("ZEFRA_TEST_NO_SECRET_SERVICE")) GTEST_SKIP() << "run by the no-service ctest entry";
    Dispatcher d;
    register_token_commands(d, platform_store());
    struct {
        const char* command;
        Json args;
        const char* prefix;
    } cases[] = {{"auth_token_get", Json::object(), "keyring get: "},
                 {"auth_token_set", {{"token", "a"}}, "keyring set: "},
                 {"auth_token_clear", Json::object(), "keyring delete: "}};
    for (auto& c : cases) {
        auto r = d.invoke(c.command, c.args);
        ASSERT_FALSE(r.ok) << c.command;
        EXPECT_EQ(r.error.rfind(c.prefix, 0), 0u) << r.error;
        EXPECT_GT(r.error.size(), std::string(c.prefix).size());
    }
}

}  // namespace
}  // namespace zefra::credentials
