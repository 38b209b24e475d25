// The bridge's Windows parts: the roaming folder, the token file's access through icacls (a
// recording stand-in, built as icacls.exe beside this program, which CreateProcess finds
// first), and the command line icacls gets.
#include <windows.h>
#include <shellapi.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "common/utf16_windows.h"
#include "common/windows_command_line.h"
#include "file_write.h"
#include "folder.h"
#include "owner_acl_windows.h"
#include "pair.h"
#include "port.h"
#include "test_support.h"

namespace zefra::bridge::testing {
namespace {

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void set_env(const wchar_t* name, const wchar_t* value) { ::SetEnvironmentVariableW(name, value); }

// Each call of the stand-in as its list of arguments.
std::vector<std::vector<std::string>> icacls_calls(const std::filesystem::path& log) {
    std::vector<std::vector<std::string>> calls(1);
    std::istringstream in(slurp(log));
    for (std::string line; std::getline(in, line);) {
        if (line.empty())
            calls.emplace_back();
        else
            calls.back().push_back(line);
    }
    calls.pop_back();
    return calls;
}

std::string utf8(const std::filesystem::path& p) { return *common::utf16_to_utf8(p.wstring()); }

class TokenAccess : public ::testing::Test {
protected:
    void SetUp() override {
        calls_log = dir.path() / "icacls-calls.txt";
        set_env(L"ZEFRA_FAKE_ICACLS_LOG", calls_log.wstring().c_str());
        set_env(L"ZEFRA_FAKE_ICACLS_EXIT", nullptr);
        set_env(L"ZEFRA_FAKE_ICACLS_STDERR", nullptr);
        set_env(L"USERNAME", L"Zefra Tester");
    }
    void TearDown() override {
        for (const wchar_t* name : {L"ZEFRA_FAKE_ICACLS_LOG", L"ZEFRA_FAKE_ICACLS_EXIT", L"ZEFRA_FAKE_ICACLS_STDERR"})
            set_env(name, nullptr);
        set_env(L"USERNAME", saved_user.empty() ? nullptr : saved_user.c_str());
    }
    static std::wstring current_user() {
        wchar_t buffer[512];
        DWORD n = ::GetEnvironmentVariableW(L"USERNAME", buffer, 512);
        return n && n < 512 ? std::wstring(buffer, n) : std::wstring{};
    }
    std::wstring saved_user = current_user();
    ScratchFolder dir;
    LogLines log;
    std::filesystem::path calls_log;
};

TEST(BridgeFolderWindows, IsZefraInTheRoamingApplicationData) {
    // %APPDATA% is the same known folder as the environment gives it to programs.
    wchar_t appdata[MAX_PATH];
    DWORD n = ::GetEnvironmentVariableW(L"APPDATA", appdata, MAX_PATH);
    ASSERT_GT(n, 0u);
    auto folder = default_bridge_folder();
    EXPECT_TRUE(folder.is_absolute()) << utf8(folder);
    EXPECT_EQ(folder, std::filesystem::path(std::wstring(appdata, n)) / L"zefra");
}

TEST_F(TokenAccess, ANewTokenIsWrittenThenNarrowedWithExactlyTheseArguments) {
    // A space and a non-ASCII letter in the path: the argument must reach icacls whole.
    auto folder = dir.path() / L"Roaming dir \u00f1" / L"zefra";
    ensure_loopback_token(folder, log.sink());
    auto token = slurp(folder / "bridge.token");
    EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{64}"))) << token;
    auto calls = icacls_calls(calls_log);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{utf8(folder / "bridge.token"), "/inheritance:r", "/grant:r",
                                                   "Zefra Tester:F"}));
    EXPECT_TRUE(log.lines.snapshot().empty());

    // An existing token keeps its content and its access: no second call.
    ensure_loopback_token(folder, log.sink());
    EXPECT_EQ(slurp(folder / "bridge.token"), token);
    EXPECT_EQ(icacls_calls(calls_log).size(), 1u);
}

TEST_F(TokenAccess, WithoutAUserNameTheTokenStaysButNoAclIsApplied) {
    for (const wchar_t* value : {static_cast<const wchar_t*>(nullptr), L""}) {
        ScratchFolder folder;
        LogLines lines;
        set_env(L"USERNAME", value);
        ensure_loopback_token(folder.path(), lines.sink());
        EXPECT_EQ(slurp(folder.path() / "bridge.token").size(), 64u);
        EXPECT_EQ(lines.lines.snapshot(), std::vector<std::string>{"[bridge] %USERNAME% vacío, no aplico ACL al token"});
    }
    EXPECT_TRUE(icacls_calls(calls_log).empty());
}

TEST_F(TokenAccess, AToolThatCannotStartIsLoggedWithTheSystemError) {
    auto file = dir.path() / "bridge.token";
    ASSERT_FALSE(replace_private_file(file, "x"));
    restrict_to_user_with(file, log.sink(), L"zefra-no-such-tool-here");
    auto lines = log.lines.snapshot();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("[bridge] no pude ejecutar icacls: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("(os error 2)"), std::string::npos) << lines[0];  // file not found
}

TEST_F(TokenAccess, AFailedToolLogsItsErrorOutputWithInvalidBytesReplaced) {
    set_env(L"ZEFRA_FAKE_ICACLS_EXIT", L"5");
    set_env(L"ZEFRA_FAKE_ICACLS_STDERR", L"41636365736fff20c3b1");  // "Acceso", a stray 0xFF, " ñ"
    ensure_loopback_token(dir.path(), log.sink());
    EXPECT_EQ(log.lines.snapshot(),
              std::vector<std::string>{"[bridge] icacls failed para token: Acceso\xEF\xBF\xBD \xC3\xB1"});
    EXPECT_EQ(icacls_calls(calls_log).size(), 1u);
    EXPECT_EQ(slurp(dir.path() / "bridge.token").size(), 64u);  // the token is kept all the same
}

TEST_F(TokenAccess, APathThatIsNotValidTextGetsNoAcl) {
    std::wstring name = L"bad";
    name += static_cast<wchar_t>(0xD800);  // a lone surrogate: no UTF-8 form
    restrict_to_user_with(dir.path() / name, log.sink(), L"icacls");
    EXPECT_EQ(log.lines.snapshot(), std::vector<std::string>{"[bridge] path con bytes no-UTF8, no aplico ACL"});
    EXPECT_TRUE(icacls_calls(calls_log).empty());
}

TEST(WindowsCommandLine, SplitsBackIntoTheSameArguments) {
    const std::vector<std::wstring> cases[] = {
        {L"C:\\Users\\Ana\\AppData\\Roaming\\zefra\\bridge.token", L"/inheritance:r", L"/grant:r", L"Ana:F"},
        {L"C:\\Program Files\\x y\\bridge.token", L"Ana Mar\u00eda:F"},
        {L"ends with backslash\\", L"quote\"inside", L"\\\\server\\share\\", L""},
        {L"tab\there", L"a\\\\\"b", L"\u00f1\U0001F600"},
    };
    for (const auto& args : cases) {
        std::wstring line = common::windows_command_line<wchar_t>(L"C:\\tools dir\\icacls.exe", args);
        int argc = 0;
        LPWSTR* argv = ::CommandLineToArgvW(line.c_str(), &argc);
        ASSERT_NE(argv, nullptr);
        std::vector<std::wstring> back(argv, argv + argc);
        ::LocalFree(argv);
        ASSERT_EQ(back.size(), args.size() + 1) << *common::utf16_to_utf8(line);
        EXPECT_EQ(back[0], L"C:\\tools dir\\icacls.exe");
        EXPECT_EQ(std::vector<std::wstring>(back.begin() + 1, back.end()), args) << *common::utf16_to_utf8(line);
    }
    EXPECT_EQ(common::windows_command_line<wchar_t>(L"icacls", owner_only_acl_arguments(L"C:\\a b\\bridge.token", L"Ana")),
              L"icacls \"C:\\a b\\bridge.token\" /inheritance:r /grant:r Ana:F");
}

TEST(Utf8Lossy, ReplacesEachInvalidSequence) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"\xC3\xB1\xF0\x9F\x98\x80", "\xC3\xB1\xF0\x9F\x98\x80"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"\xC3", "\xEF\xBF\xBD"},                                  // cut short
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
}

TEST(BridgeFilesWindows, ReplacingKeepsNoTemporaryFilesAndWritesTheExactBytes) {
    ScratchFolder dir;
    LogLines log;
    write_port_file(dir.path(), 48799, log.sink());
    write_port_file(dir.path(), 48801, log.sink());  // over an existing file
    EXPECT_EQ(slurp(dir.path() / "bridge.port"), "48801");
    ASSERT_EQ(save_bridge_config(dir.path(), true), std::nullopt);
    EXPECT_EQ(slurp(dir.path() / "bridge.json"), "{\n  \"lan_mode\": true\n}");  // no CR: written as bytes
    EXPECT_TRUE(load_lan_mode(dir.path()));
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"bridge.json", "bridge.port"}));
}

}  // namespace
}  // namespace zefra::bridge::testing
