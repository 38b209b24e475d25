// The token commands against the Credential Manager of the running Windows (a private Wine
// prefix in `make test`), and the credential's fields as another program reads them.
#include <windows.h>
#include <wincred.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "credentials/token_commands.h"

namespace zefra::credentials {
namespace {

using namespace std::string_literals;

constexpr wchar_t kTarget[] = L"auth-token.zefra-voip";

// The credential as CredReadW returns it; empty when there is none.
struct Stored {
    bool found = false;
    DWORD type = 0;
    std::wstring user;
    std::wstring comment;
    DWORD persist = 0;
    DWORD attribute_count = 0;
    bool has_alias = false;
    std::vector<unsigned char> blob;
};

Stored read_stored() {
    Stored s;
    PCREDENTIALW cred = nullptr;
    if (!::CredReadW(kTarget, CRED_TYPE_GENERIC, 0, &cred)) return s;
    s.found = true;
    s.type = cred->Type;
    s.user = cred->UserName ? cred->UserName : L"";
    s.comment = cred->Comment ? cred->Comment : L"";
    s.persist = cred->Persist;
    s.attribute_count = cred->AttributeCount;
    s.has_alias = cred->TargetAlias && *cred->TargetAlias;
    s.blob.assign(cred->CredentialBlob, cred->CredentialBlob + cred->CredentialBlobSize);
    ::CredFree(cred);
    return s;
}

// Writes a raw blob under the program's target, as a broken or foreign writer would.
void write_raw(const std::vector<unsigned char>& blob) {
    CREDENTIALW cred{};
    cred.Type = CRED_TYPE_GENERIC;
    cred.TargetName = const_cast<wchar_t*>(kTarget);
    cred.UserName = const_cast<wchar_t*>(L"auth-token");
    cred.Persist = CRED_PERSIST_LOCAL_MACHINE;
    cred.CredentialBlobSize = static_cast<DWORD>(blob.size());
    cred.CredentialBlob = const_cast<unsigned char*>(blob.data());
    ASSERT_TRUE(::CredWriteW(&cred, 0)) << ::GetLastError();
}

class WindowsTokenStore : public ::testing::Test {
protected:
    void SetUp() override {
        ::CredDeleteW(kTarget, CRED_TYPE_GENERIC, 0);
        register_token_commands(d, platform_store());
    }
    void TearDown() override { ::CredDeleteW(kTarget, CRED_TYPE_GENERIC, 0); }
    CommandResult get() { return d.invoke("auth_token_get", Json::object()); }
    CommandResult set(const std::string& token) { return d.invoke("auth_token_set", {{"token", token}}); }
    Dispatcher d;
};

TEST_F(WindowsTokenStore, NothingStoredIsNull) {
    auto r = get();
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.value.is_null());
}

TEST_F(WindowsTokenStore, TokensRoundTripUnchanged) {
    const std::string tokens[] = {
        "abc",
        "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
        "t\xF0\x9F\x98\x80k\xF0\x90\x8D\x88n \xC3\xB1",  // outside the BMP (a surrogate pair each) and accents
        "\xF4\x8F\xBF\xBF",                               // U+10FFFF, the last code point
        "ab\0cd"s,                                         // the blob has a length; U+0000 is kept
        "",
    };
    for (const auto& t : tokens) {
        auto w = set(t);
        ASSERT_TRUE(w.ok) << w.error;
        auto r = get();
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.value, t) << "token of " << t.size() << " bytes";
    }
}

TEST_F(WindowsTokenStore, CredentialFieldsAsAnotherProgramReadsThem) {
    ASSERT_TRUE(set("abc").ok);
    Stored s = read_stored();
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.type, static_cast<DWORD>(CRED_TYPE_GENERIC));
    EXPECT_EQ(s.user, L"auth-token");
    EXPECT_EQ(s.persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));
    EXPECT_EQ(s.attribute_count, 0u);
    EXPECT_FALSE(s.has_alias);
    EXPECT_NE(s.comment.find(L"Zefra DoZA"), std::wstring::npos);
    EXPECT_EQ(s.blob, (std::vector<unsigned char>{'a', 0, 'b', 0, 'c', 0}));

    // U+1F600: the surrogate pair D83D DE00, each unit little-endian; no terminating zero.
    ASSERT_TRUE(set("\xF0\x9F\x98\x80").ok);
    EXPECT_EQ(read_stored().blob, (std::vector<unsigned char>{0x3D, 0xD8, 0x00, 0xDE}));
}

TEST_F(WindowsTokenStore, LimitIs1280UnitsAndARefusalKeepsTheOldSecret) {
    std::string at_limit;  // 640 characters outside the BMP = 1280 code units = 2560 bytes
    for (int i = 0; i < 640; ++i) at_limit += "\xF0\x9F\x98\x80";
    {
        auto w = set(at_limit);
        ASSERT_TRUE(w.ok) << w.error;
    }
    EXPECT_EQ(read_stored().blob.size(), 2560u);
    EXPECT_EQ(get().value, at_limit);
    ASSERT_TRUE(set(std::string(1280, 'x')).ok);

    for (const std::string& too_long : {std::string(1281, 'y'), at_limit + "z"}) {
        auto r = set(too_long);
        ASSERT_FALSE(r.ok);
        EXPECT_EQ(r.error.rfind("keyring set: ", 0), 0u) << r.error;
        EXPECT_EQ(get().value, std::string(1280, 'x'));
    }
}

// The store checks the blob limit itself too, not only the command in front of it.
TEST_F(WindowsTokenStore, TheStoreItselfRefusesAnOversizedBlob) {
    auto opened = platform_store()(kTokenService, kTokenAccount);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<CredentialEntry>>(opened));
    auto& entry = *std::get<std::unique_ptr<CredentialEntry>>(opened);
    ASSERT_TRUE(std::holds_alternative<Nothing>(entry.set_secret("old")));
    auto r = entry.set_secret(std::string(1281, 'y'));
    ASSERT_TRUE(std::holds_alternative<StoreFailure>(r));
    EXPECT_NE(std::get<StoreFailure>(r).description.find("2560"), std::string::npos);
    EXPECT_EQ(read_stored().blob, (std::vector<unsigned char>{'o', 0, 'l', 0, 'd', 0}));
}

TEST_F(WindowsTokenStore, ABlobThatIsNotUtf16TextIsAGetErrorThatSetAndClearRepair) {
    const std::vector<unsigned char> broken[] = {
        {'a', 0, 'b'},              // odd length: not whole code units
        {0x00, 0xD8},               // a lone high surrogate
        {'a', 0, 0x00, 0xDC},       // a lone low surrogate
        {0x00, 0xD8, 'a', 0},       // high surrogate followed by a plain unit
    };
    for (const auto& blob : broken) {
        write_raw(blob);
        auto r = get();
        ASSERT_FALSE(r.ok) << blob.size() << " bytes came back as text";
        EXPECT_EQ(r.error, "keyring get: stored secret is not valid UTF-16 text");
    }
    ASSERT_TRUE(set("fixed").ok);
    EXPECT_EQ(get().value, "fixed");
    write_raw(broken[1]);
    ASSERT_TRUE(d.invoke("auth_token_clear", Json::object()).ok);
    EXPECT_FALSE(read_stored().found);
}

TEST_F(WindowsTokenStore, ClearTwiceSucceeds) {
    ASSERT_TRUE(set("abc").ok);
    for (int i = 0; i < 2; ++i) {
        auto r = d.invoke("auth_token_clear", Json::object());
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_TRUE(r.value.is_null());
    }
    EXPECT_FALSE(read_stored().found);
    EXPECT_TRUE(get().value.is_null());
}

TEST(WindowsTokenStoreOpen, NamesBeyondTheStoreLimitsAreAKeyringNewError) {
    Dispatcher d;
    // The fixed names are far inside the limits; an opener asked for longer ones must refuse
    // before touching the store.
    auto store = platform_store();
    const struct {
        std::string service, account;
        const char* says;
    } cases[] = {
        {"zefra-voip", std::string(514, 'a'), "user name"},
        {std::string(32767, 's'), "a", "target name"},
        {"", "auth-token", "empty"},
        {"zefra-voip", "\xFF", "UTF-8"},
    };
    for (const auto& c : cases) {
        auto r = store(c.service, c.account);
        ASSERT_TRUE(std::holds_alternative<StoreFailure>(r)) << c.says;
        EXPECT_NE(std::get<StoreFailure>(r).description.find(c.says), std::string::npos)
            << std::get<StoreFailure>(r).description;
    }
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<CredentialEntry>>(store("zefra-voip", std::string(513, 'a'))));
}

}  // namespace
}  // namespace zefra::credentials
