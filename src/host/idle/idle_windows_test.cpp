// The session's last input time, with input injected by SendInput as the system delivers it
// from any program.
#include <windows.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "idle/idle_source.h"
#include "idle/idle_test_support.h"

namespace zefra::idle {
namespace {

using namespace std::chrono_literals;

using testing::after_quiet;
using testing::read_ms;

INPUT mouse_move(LONG dx, LONG dy) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = dx;
    in.mi.dy = dy;
    in.mi.dwFlags = MOUSEEVENTF_MOVE;
    return in;
}

INPUT shift(bool down) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = VK_LSHIFT;
    in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    return in;
}

class WindowsIdle : public ::testing::TestWithParam<std::vector<INPUT>> {};

TEST_P(WindowsIdle, InputBringsTheCountDown) {
    auto source = platform_idle_source();
    auto before = after_quiet(*source, 400);
    ASSERT_TRUE(before) << "the idle count never reached 400 ms";
    auto inputs = GetParam();
    ASSERT_EQ(::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)), inputs.size())
        << "SendInput error " << ::GetLastError();
    EXPECT_LT(read_ms(*source), *before);
}

INSTANTIATE_TEST_SUITE_P(Inputs, WindowsIdle,
                         ::testing::Values(std::vector<INPUT>{mouse_move(7, 5)}, std::vector<INPUT>{shift(true), shift(false)}));

}  // namespace
}  // namespace zefra::idle
