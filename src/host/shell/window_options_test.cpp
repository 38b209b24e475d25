#include "shell/window_options.h"

#include <gtest/gtest.h>

namespace zefra {
namespace {

TEST(WindowOptions, ReadsTheOverlayOptions) {
    auto parsed = parse_window_options("overlay", {{"url", "index.html"}, {"title", "Zefra Overlay"},
                                                   {"width", 240}, {"height", 280}, {"minWidth", 120},
                                                   {"minHeight", 80}, {"x", 48}, {"y", 48},
                                                   {"transparent", true}, {"decorations", false},
                                                   {"alwaysOnTop", true}, {"skipTaskbar", true},
                                                   {"focus", false}, {"somethingNew", 1}});
    ASSERT_TRUE(std::holds_alternative<WindowOptions>(parsed)) << std::get<std::string>(parsed);
    auto o = std::get<WindowOptions>(parsed);
    EXPECT_EQ(o.label, "overlay");
    EXPECT_EQ(o.title, "Zefra Overlay");
    EXPECT_EQ(o.width, 240);
    EXPECT_EQ(o.height, 280);
    EXPECT_EQ(o.min_width, 120);
    EXPECT_EQ(o.min_height, 80);
    EXPECT_EQ(o.x, 48);
    EXPECT_EQ(o.y, 48);
    EXPECT_TRUE(o.transparent && o.always_on_top && o.skip_taskbar && o.resizable);
    EXPECT_FALSE(o.decorations || o.focus);
}

TEST(WindowOptions, RefusesBadInput) {
    const std::pair<std::pair<const char*, common::OrderedJson>, const char*> cases[] = {
        {{"", common::OrderedJson::object()}, "invalid window label ``"},
        {{"over lay", common::OrderedJson::object()}, "invalid window label `over lay`"},
        {{"overlay", {{"width", "240"}}}, "invalid window option `width`"},
        {{"overlay", {{"height", -5}}}, "invalid window option `height`"},
        {{"overlay", {{"alwaysOnTop", 1}}}, "invalid window option `alwaysOnTop`"},
        {{"overlay", {{"url", "https://evil.example/"}}},
         "invalid window option `url`: only the program's own pages can be opened"},
        {{"overlay", {{"url", "//evil.example/x"}}},
         "invalid window option `url`: only the program's own pages can be opened"},
        {{"overlay", common::OrderedJson::array()}, "window options must be an object"},
    };
    for (auto& [input, error] : cases) {
        auto parsed = parse_window_options(input.first, input.second);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << input.second.dump();
        EXPECT_EQ(std::get<std::string>(parsed), error);
    }
}

}  // namespace
}  // namespace zefra
