// The four files of the bridge folder.
#include <sys/stat.h>

#include <fstream>
#include <regex>

#include "folder.h"
#include "pair.h"
#include "port.h"
#include "test_support.h"

namespace zefra::bridge::testing {
namespace {

void write(const std::filesystem::path& p, const std::string& content) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

unsigned mode_of(const std::filesystem::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(BridgeFiles, LanModeIsOnlyAnExplicitBooleanTrue) {
    ScratchFolder dir;
    struct Case {
        const char* content;
        bool expected;
    };
    const Case cases[] = {
        {R"({"lan_mode": true})", true},
        {R"({"lan_mode": true, "other": [1, 2]})", true},
        {R"({"lan_mode": false})", false},
        {R"({"lan_mode": "yes"})", false},
        {R"({"lan_mode": 1})", false},
        {"", false},
        {"{", false},
        {"[true]", false},
        {"true", false},
        {"{}", false},
    };
    EXPECT_FALSE(load_lan_mode(dir.path()));  // no file
    for (const auto& c : cases) {
        write(dir.path() / "bridge.json", c.content);
        EXPECT_EQ(load_lan_mode(dir.path()), c.expected) << c.content;
    }
}

TEST(BridgeFiles, SavedSwitchIsTwoSpaceIndentedAndCreatesTheFolder) {
    ScratchFolder dir;
    auto folder = dir.path() / "a" / "b";
    ASSERT_EQ(save_bridge_config(folder, true), std::nullopt);
    EXPECT_EQ(*read_file(folder / "bridge.json"), "{\n  \"lan_mode\": true\n}");
    EXPECT_TRUE(load_lan_mode(folder));
    ASSERT_EQ(save_bridge_config(folder, false), std::nullopt);
    EXPECT_EQ(*read_file(folder / "bridge.json"), "{\n  \"lan_mode\": false\n}");
}

TEST(BridgeFiles, PortFileIsTheBareNumberReplacedEachTime) {
    ScratchFolder dir;
    LogLines log;
    auto folder = dir.path() / "new";
    write_port_file(folder, 48799, log.sink());
    EXPECT_EQ(*read_file(folder / "bridge.port"), "48799");
    write_port_file(folder, 801, log.sink());
    EXPECT_EQ(*read_file(folder / "bridge.port"), "801");
    EXPECT_TRUE(log.has("[bridge] wrote port file " + (folder / "bridge.port").string() + " -> 801"));

    write(dir.path() / "blocked", "file, not folder");
    write_port_file(dir.path() / "blocked", 48799, log.sink());
    auto path = (dir.path() / "blocked" / "bridge.port").string();
    EXPECT_TRUE(log.has("[bridge] failed to write port file " + path + ": " +
                        std::make_error_code(std::errc::not_a_directory).message()));
}

TEST(BridgeFiles, DevicesFileFormatAndRoundTrip) {
    ScratchFolder dir;
    std::vector<PairedDevice> devices{{"0123456789abcdef0123456789abcdef", 1700000000, "Tablet ñ"},
                                      {"fedcba9876543210fedcba9876543210", 0, std::nullopt}};
    EXPECT_EQ(devices_file_text(devices),
              "{\n  \"devices\": [\n    {\n      \"token\": \"0123456789abcdef0123456789abcdef\",\n"
              "      \"paired_at\": 1700000000,\n      \"label\": \"Tablet ñ\"\n    },\n    {\n"
              "      \"token\": \"fedcba9876543210fedcba9876543210\",\n      \"paired_at\": 0,\n"
              "      \"label\": null\n    }\n  ]\n}");
    EXPECT_EQ(devices_file_text({}), "{\n  \"devices\": []\n}");
    write(dir.path() / "t.json", devices_file_text(devices));
    EXPECT_EQ(load_devices(dir.path() / "t.json"), devices);
}

TEST(BridgeFiles, UnreadableDevicesFileGivesAnEmptyList) {
    ScratchFolder dir;
    const char* bad[] = {
        "",
        "{",
        "[]",
        R"({"devices": {}})",
        R"({"devices": [{"token": "a", "paired_at": -1, "label": null}]})",
        R"({"devices": [{"token": "a", "paired_at": 1.5, "label": null}]})",
        R"({"devices": [{"token": 5, "paired_at": 1, "label": null}]})",
        R"({"devices": [{"token": "a", "paired_at": 1, "label": 3}]})",
        R"({"devices": [{"token": "a", "paired_at": 1}, 7]})",
    };
    for (const char* content : bad) {
        write(dir.path() / "t.json", content);
        EXPECT_TRUE(load_devices(dir.path() / "t.json").empty()) << content;
    }
    write(dir.path() / "t.json", R"({"devices": [{"token": "a", "paired_at": 1, "x": 1}], "y": 2})");
    EXPECT_EQ(load_devices(dir.path() / "t.json"), (std::vector<PairedDevice>{{"a", 1, std::nullopt}}));
    EXPECT_TRUE(load_devices(dir.path() / "missing.json").empty());
}

TEST(BridgeFiles, LoopbackTokenIsCreatedPrivateFromTheStart) {
    ScratchFolder dir;
    LogLines log;
    auto folder = dir.path() / "x" / "zefra";
    ::umask(0);  // even a permissive umask must not widen the file
    ensure_loopback_token(folder, log.sink());
    ::umask(022);
    auto path = folder / "bridge.token";
    auto content = *read_file(path);
    EXPECT_TRUE(std::regex_match(content, std::regex("[0-9a-f]{64}"))) << content;
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_EQ(read_loopback_token(folder), content);
    for (const auto& line : log.lines.snapshot()) EXPECT_EQ(line.find(content), std::string::npos);

    // Two runs make two different tokens.
    ScratchFolder other;
    ensure_loopback_token(other.path(), log.sink());
    EXPECT_NE(*read_file(other.path() / "bridge.token"), content);
}

TEST(BridgeFiles, ExistingTokenKeepsItsContentAndIsNarrowedToTheOwner) {
    ScratchFolder dir;
    LogLines log;
    auto path = dir.path() / "bridge.token";
    write(path, "  my-token\n");
    ::chmod(path.c_str(), 0644);
    ensure_loopback_token(dir.path(), log.sink());
    EXPECT_EQ(*read_file(path), "  my-token\n");
    EXPECT_EQ(read_loopback_token(dir.path()), "my-token");
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_TRUE(log.has("[bridge] token con permisos 0644 demasiado abiertos; ajustados a 0600: " + path.string()));

    LogLines quiet;
    ensure_loopback_token(dir.path(), quiet.sink());  // already private: nothing to say
    EXPECT_TRUE(quiet.lines.snapshot().empty());
}

TEST(BridgeFiles, BlankOrBrokenTokenFileCountsAsAbsent) {
    ScratchFolder dir;
    LogLines log;
    struct Case {
        std::string content;
        std::optional<std::string> read;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {" \n\t ", std::nullopt},
        {"\xc2\xa0\xe3\x80\x80", std::nullopt},  // Unicode spaces only
        {"abc\xff", std::nullopt},               // not UTF-8
        {"\xe3\x80\x80 abc \n", "abc"},
    };
    for (const auto& c : cases) {
        write(dir.path() / "bridge.token", c.content);
        EXPECT_EQ(read_loopback_token(dir.path()), c.read);
    }
    // At start, an absent token is replaced by a fresh one.
    write(dir.path() / "bridge.token", "  \n");
    ensure_loopback_token(dir.path(), log.sink());
    EXPECT_EQ(read_loopback_token(dir.path())->size(), 64u);
    EXPECT_EQ(mode_of(dir.path() / "bridge.token"), 0600u);
}

TEST(BridgeFiles, TokenFolderThatCannotBeMadeIsLogged) {
    ScratchFolder dir;
    LogLines log;
    write(dir.path() / "file", "x");
    ensure_loopback_token(dir.path() / "file" / "zefra", log.sink());
    EXPECT_TRUE(log.has("[bridge] no se pudo crear dir para token: " +
                        std::make_error_code(std::errc::not_a_directory).message()));
}

TEST(BridgeFiles, DefaultFolderFollowsXdgThenHome) {
    auto saved = [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    auto xdg = saved("XDG_CONFIG_HOME"), home = saved("HOME");
    struct Case {
        const char* xdg;
        const char* home;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {"/cfg", "/home/u", "/cfg/zefra"},
        {"", "/home/u", "/home/u/.config/zefra"},
        {"relative", "/home/u", "/home/u/.config/zefra"},
        {nullptr, "/home/u", "/home/u/.config/zefra"},
        {nullptr, nullptr, "zefra"},
    };
    for (const auto& c : cases) {
        c.xdg ? ::setenv("XDG_CONFIG_HOME", c.xdg, 1) : ::unsetenv("XDG_CONFIG_HOME");
        c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
        EXPECT_EQ(default_bridge_folder(), c.expected);
    }
    xdg ? ::setenv("XDG_CONFIG_HOME", xdg->c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
    home ? ::setenv("HOME", home->c_str(), 1) : ::unsetenv("HOME");
}

}  // namespace
}  // namespace zefra::bridge::testing
