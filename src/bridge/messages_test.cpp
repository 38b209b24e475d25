// Parsing of companions' first messages and of the intent text.
#include "messages.h"

#include <gtest/gtest.h>

#include "text.h"

namespace zefra::bridge {
namespace {

std::string describe(const std::variant<AuthMessage, ParseError>& r) {
    if (auto* e = std::get_if<ParseError>(&r)) return "error: " + e->message;
    const auto& m = std::get<AuthMessage>(r);
    if (auto* a = std::get_if<AuthByToken>(&m)) return "auth " + a->token;
    const auto& p = std::get<PairRequest>(m);
    return "pair " + p.pin + " " + (p.label ? *p.label : "<none>");
}

TEST(AuthMessages, ShapesAndRefusals) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"event":"auth","token":"abc"})", "auth abc"},
        {R"({"token":"abc","event":"auth","extra":{"x":[1]}})", "auth abc"},
        {R"({"event":"pair","pin":"000042"})", "pair 000042 <none>"},
        {R"({"event":"pair","pin":"000042","label":null})", "pair 000042 <none>"},
        {R"({"event":"pair","pin":"1","label":"Tablet"})", "pair 1 Tablet"},
        {R"({"event":"pair","pin":42})", "error: invalid type: integer, expected a string"},
        {R"({"event":"pair","pin":"1","label":5})", "error: invalid type: integer, expected a string"},
        {R"({"event":"pair"})", "error: missing field `pin`"},
        {R"({"event":"auth"})", "error: missing field `token`"},
        {R"({"event":"auth","token":null})", "error: invalid type: null, expected a string"},
        {R"({"token":"abc"})", "error: missing field `event`"},
        {R"({"event":5})", "error: invalid type: integer, expected `auth` or `pair`"},
        {R"({"event":"Auth","token":"abc"})", R"(error: unknown variant "Auth", expected `auth` or `pair`)"},
        {R"({"event":"a\nb"})", R"(error: unknown variant "a\nb", expected `auth` or `pair`)"},
        {R"(["auth"])", "error: invalid type: sequence, expected internally tagged enum AuthMessage"},
        {R"("auth")", "error: invalid type: string, expected internally tagged enum AuthMessage"},
        {"", "error: invalid JSON at byte 1"},
        {R"({"event":"auth","token":"secret)", "error: invalid JSON at byte 32"},
        {R"({"event":"auth","token":"t","n":1e99999})", "error: invalid JSON: number out of range"},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(parse_auth_message(c.text)), c.expected) << c.text;
}

TEST(AuthMessages, ErrorsNeverQuoteSecrets) {
    for (const char* text : {R"({"event":"auth","token":"s3cr3t)", R"({"event":"pair","pin":123456})",
                             R"({"event":"pair","pin":["s3cr3t"]})"}) {
        auto r = parse_auth_message(text);
        ASSERT_TRUE(std::holds_alternative<ParseError>(r));
        auto msg = std::get<ParseError>(r).message;
        EXPECT_EQ(msg.find("s3cr3t"), std::string::npos) << msg;
        EXPECT_EQ(msg.find("123456"), std::string::npos) << msg;
    }
}

TEST(LoopbackAuthMessage, TokenMustBeAString) {
    auto ok = parse_loopback_auth(R"({"token":"t","event":"whatever"})");
    ASSERT_TRUE(std::holds_alternative<LoopbackAuth>(ok));
    EXPECT_EQ(std::get<LoopbackAuth>(ok).token, "t");
    for (const char* bad : {R"({"token":1})", R"({})", R"([])", "x", R"({"token":"t")", R"({"token":"t","n":-1e99999})"})
        EXPECT_TRUE(std::holds_alternative<ParseError>(parse_loopback_auth(bad))) << bad;
}

TEST(IntentText, UnsignedDecimalWithOptionalPlus) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> value;
    };
    const Case cases[] = {
        {"0", 0},
        {"007", 7},
        {"+5", 5},
        {"+0018446744073709551615", 18446744073709551615ull},
        {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-1", std::nullopt},
        {"-0", std::nullopt},
        {"++1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"１", std::nullopt},  // full-width digit
    };
    for (const auto& c : cases) EXPECT_EQ(parse_intent(c.text), c.value) << "'" << c.text << "'";
}

TEST(Utf8, ValidityAndTrim) {
    EXPECT_TRUE(is_valid_utf8("a\xc3\xb1\xe2\x82\xac\xf0\x9f\x98\x80"));
    for (const char* bad : {"\xff", "\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82"})
        EXPECT_FALSE(is_valid_utf8(bad));
    EXPECT_EQ(trim_unicode_space("\t\xc2\xa0 x y \xe2\x80\xa9\n"), "x y");
    EXPECT_EQ(trim_unicode_space(" \n"), "");
    EXPECT_EQ(trim_unicode_space("\xc3\xb1"), "\xc3\xb1");
}

}  // namespace
}  // namespace zefra::bridge
