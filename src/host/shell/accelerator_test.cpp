#include "shell/accelerator.h"

#include <gtest/gtest.h>

namespace zefra {
namespace {

struct ParseCase {
    const char* text;
    const char* canonical;  // nullptr: refused
};

class AcceleratorParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(AcceleratorParse, CanonicalSpellingOrRefused) {
    const auto& c = GetParam();
    auto parsed = parse_accelerator(c.text);
    if (!c.canonical) {
        EXPECT_FALSE(parsed.has_value()) << c.text;
        return;
    }
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(canonical_accelerator(*parsed), c.canonical);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AcceleratorParse,
    ::testing::Values(ParseCase{"CommandOrControl+Shift+O", "CommandOrControl+Shift+O"},
                      ParseCase{"CmdOrCtrl+Shift+o", "CommandOrControl+Shift+O"},
                      ParseCase{"shift+ctrl+l", "CommandOrControl+Shift+L"},
                      ParseCase{"Super+Alt+F12", "Alt+Super+F12"},
                      ParseCase{"Meta+5", "Super+5"}, ParseCase{"F24", "F24"}, ParseCase{"F25", nullptr},
                      ParseCase{"F0", nullptr}, ParseCase{"F01", nullptr}, ParseCase{"Alt+Escape", "Alt+Esc"},
                      ParseCase{"CommandOrControl+ArrowUp", "CommandOrControl+Up"},
                      ParseCase{"Ctrl+Plus", "CommandOrControl+Plus"}, ParseCase{"Ctrl+,", "CommandOrControl+,"},
                      ParseCase{"Alt+ñ", "Alt+Ñ"}, ParseCase{"Ctrl+Space", "CommandOrControl+Space"},
                      ParseCase{"", nullptr}, ParseCase{"Ctrl+", nullptr}, ParseCase{"+O", nullptr},
                      ParseCase{"Ctrl+Shift", nullptr}, ParseCase{"Ctrl+A+B", nullptr},
                      ParseCase{"A+Ctrl", nullptr}, ParseCase{"Ctrl+Hyper", nullptr},
                      ParseCase{"Ctrl+\x7f", nullptr}, ParseCase{"Ctrl+\xff", nullptr}));

TEST(AcceleratorParse, SpellingsOfOneShortcutAreEqual) {
    EXPECT_EQ(parse_accelerator("CmdOrCtrl+Shift+O"), parse_accelerator("shift+COMMANDORCONTROL+o"));
    EXPECT_NE(parse_accelerator("Ctrl+Shift+O"), parse_accelerator("Ctrl+O"));
}

struct KeysymCase {
    const char* key;
    std::uint32_t keysym;
};

class AcceleratorKeysym : public ::testing::TestWithParam<KeysymCase> {};

TEST_P(AcceleratorKeysym, UnshiftedKeysym) {
    const auto& c = GetParam();
    auto parsed = parse_accelerator(c.key);
    ASSERT_TRUE(parsed.has_value()) << c.key;
    EXPECT_EQ(x11_keysym(parsed->key), c.keysym) << c.key;
}

// Values from X11/keysymdef.h.
INSTANTIATE_TEST_SUITE_P(Table, AcceleratorKeysym,
                         ::testing::Values(KeysymCase{"O", 0x6f}, KeysymCase{"5", 0x35}, KeysymCase{"F1", 0xffbe},
                                           KeysymCase{"F12", 0xffc9}, KeysymCase{"Space", 0x20},
                                           KeysymCase{"Enter", 0xff0d}, KeysymCase{"Esc", 0xff1b},
                                           KeysymCase{"PageDown", 0xff56}, KeysymCase{"Left", 0xff51},
                                           KeysymCase{"Delete", 0xffff}, KeysymCase{",", 0x2c},
                                           KeysymCase{"Ñ", 0xf1}, KeysymCase{"€", 0x010020ac}));

}  // namespace
}  // namespace zefra
