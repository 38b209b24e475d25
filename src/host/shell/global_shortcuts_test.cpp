#include "shell/global_shortcuts.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace zefra {
namespace {

// Records grabs; refuses the combinations listed as taken by "another program".
struct FakeGrabber : ShortcutGrabber {
    std::set<std::string>* held;
    std::set<std::string> taken;
    explicit FakeGrabber(std::set<std::string>* h, std::set<std::string> t = {}) : held(h), taken(std::move(t)) {}
    std::optional<std::string> grab(const Accelerator& a) override {
        const auto key = canonical_accelerator(a);
        if (taken.count(key)) return "taken: " + key;
        held->insert(key);
        return std::nullopt;
    }
    void ungrab(const Accelerator& a) override { held->erase(canonical_accelerator(a)); }
};

TEST(GlobalShortcuts, RegisterAskUnregister) {
    std::set<std::string> held;
    GlobalShortcuts s(std::make_unique<FakeGrabber>(&held));
    EXPECT_EQ(s.add("CmdOrCtrl+Shift+o"), std::nullopt);
    EXPECT_EQ(held, std::set<std::string>{"CommandOrControl+Shift+O"});
    // Any spelling of the same combination is the same shortcut.
    EXPECT_EQ(std::get<bool>(s.contains("CommandOrControl+Shift+O")), true);
    EXPECT_EQ(s.add("Shift+Ctrl+O"), "already registered: Shift+Ctrl+O");
    EXPECT_EQ(s.registered_text(*parse_accelerator("Ctrl+Shift+O")), "CmdOrCtrl+Shift+o");
    EXPECT_EQ(s.remove("Ctrl+Shift+O"), std::nullopt);
    EXPECT_TRUE(held.empty());
    EXPECT_EQ(std::get<bool>(s.contains("Ctrl+Shift+O")), false);
    EXPECT_EQ(s.remove("Ctrl+Shift+O"), "not registered: Ctrl+Shift+O");
}

TEST(GlobalShortcuts, RefusalsLeaveNothingBehind) {
    std::set<std::string> held;
    GlobalShortcuts s(std::make_unique<FakeGrabber>(&held, std::set<std::string>{"Alt+F4"}));
    EXPECT_EQ(s.add("Alt+F4"), "taken: Alt+F4");
    EXPECT_EQ(std::get<bool>(s.contains("Alt+F4")), false);
    EXPECT_EQ(s.add("Ctrl+"), "invalid accelerator: Ctrl+");
    EXPECT_EQ(std::get<std::string>(s.contains("Nope+X")), "invalid accelerator: Nope+X");
    EXPECT_EQ(s.remove("++"), "invalid accelerator: ++");
    EXPECT_TRUE(held.empty());
    EXPECT_FALSE(s.registered_text(*parse_accelerator("Alt+F4")).has_value());
}

}  // namespace
}  // namespace zefra
