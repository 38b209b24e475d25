// The Windows hook on a thread of its own, fed with keys and buttons injected by SendInput from
// the test's thread, as the system delivers them to low-level hooks.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "input/hook_windows.h"
#include "input/input_hook.h"

namespace zefra::input {
namespace {

using namespace std::chrono_literals;

struct Event {
    std::string name;
    Json payload;
    bool operator==(const Event&) const = default;
};

class Recorder final : public EventSink {
public:
    void emit_event(const std::string& name, const Json& payload) override {
        std::lock_guard lock(mutex_);
        events_.push_back({name, payload});
        changed_.notify_all();
    }
    // Waits for `count` events in all (`limit` at most) and hands them over.
    std::vector<Event> take(std::size_t count, std::chrono::milliseconds limit = 5s) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, limit, [&] { return events_.size() >= count; });
        return std::exchange(events_, {});
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

Event key(const char* code, bool pressed) { return {"global-key", {{"code", code}, {"pressed", pressed}}}; }
Event mouse(int button, bool pressed) { return {"global-mouse", {{"button", button}, {"pressed", pressed}}}; }

INPUT key_input(WORD vk, bool down, DWORD extra_flags = 0) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = extra_flags | (down ? 0 : KEYEVENTF_KEYUP);
    return in;
}

INPUT mouse_input(DWORD flags, DWORD data = 0) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    in.mi.mouseData = data;
    return in;
}

void send(std::vector<INPUT> inputs) {
    UINT sent = ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    ASSERT_EQ(sent, inputs.size()) << "SendInput error " << ::GetLastError();
}

void tap(WORD vk, DWORD extra_flags = 0) { send({key_input(vk, true, extra_flags), key_input(vk, false, extra_flags)}); }

class WindowsHook : public ::testing::Test {
protected:
    void SetUp() override {
        auto handler = std::make_shared<InputHandler>(events, registered, [this](const std::string& line) {
            std::lock_guard lock(log_mutex);
            log.push_back(line);
        });
        thread = std::thread([this, handler] {
            thread_id = ::GetCurrentThreadId();
            run_input_hook(*handler, [this](const std::string& line) {
                std::lock_guard lock(log_mutex);
                log.push_back(line);
            });
            ended = true;
        });
        // Ready once a left Shift comes through (both hooks are installed before the loop waits).
        for (int i = 0; i < 50 && !ended; ++i) {
            tap(VK_LSHIFT);
            auto got = events->take(2, 200ms);
            if (got.size() >= 2) break;
        }
        std::lock_guard lock(log_mutex);
        ASSERT_FALSE(ended) << (log.empty() ? "hook thread ended" : log.front());
    }
    void TearDown() override {
        while (thread_id == 0) std::this_thread::sleep_for(1ms);
        ::PostThreadMessageW(thread_id, WM_QUIT, 0, 0);
        thread.join();
    }
    // Everything reported up to a left Shift tapped after the inputs under test; the Shift's own
    // two events are checked and dropped. Events arrive in order, so nothing can still be on its way.
    std::vector<Event> reported_until_fence() {
        tap(VK_LSHIFT);
        std::vector<Event> all;
        for (int i = 0; i < 50; ++i) {
            auto more = events->take(1);
            all.insert(all.end(), more.begin(), more.end());
            if (all.size() >= 2 && all[all.size() - 2] == key("ShiftLeft", true) && all.back() == key("ShiftLeft", false))
                break;
        }
        EXPECT_GE(all.size(), 2u);
        if (all.size() >= 2) all.resize(all.size() - 2);
        return all;
    }

    std::shared_ptr<Recorder> events = std::make_shared<Recorder>();
    std::shared_ptr<RegisteredKeys> registered = std::make_shared<RegisteredKeys>();
    std::mutex log_mutex;
    std::vector<std::string> log;
    std::atomic<DWORD> thread_id{0};
    std::atomic<bool> ended{false};
    std::thread thread;
};

TEST_F(WindowsHook, ModifiersAlwaysOrdinaryKeysOnlyWhenRegistered) {
    tap('V');
    tap(VK_RSHIFT);
    tap(VK_LCONTROL);
    EXPECT_EQ(reported_until_fence(), (std::vector<Event>{key("ShiftRight", true), key("ShiftRight", false),
                                                           key("ControlLeft", true), key("ControlLeft", false)}));
    registered->replace({"KeyV"});
    tap('V');
    tap('B');
    EXPECT_EQ(reported_until_fence(), (std::vector<Event>{key("KeyV", true), key("KeyV", false)}));
    registered->replace({"KeyB"});
    tap('V');
    tap('B');
    EXPECT_EQ(reported_until_fence(), (std::vector<Event>{key("KeyB", true), key("KeyB", false)}));
}

TEST_F(WindowsHook, UnnamedKeysNeverAndTheKeypadEnterAsEnter) {
    registered->replace({"MetaRight", "Enter", "NumpadEnter", "IntlBackslash"});
    tap(VK_RWIN);
    tap(226);  // VK_OEM_102, beside the left Shift
    tap(VK_RETURN, KEYEVENTF_EXTENDEDKEY);  // the keypad's Enter
    EXPECT_EQ(reported_until_fence(), (std::vector<Event>{key("Enter", true), key("Enter", false)}));
    tap(VK_LWIN);  // a modifier with a name
    EXPECT_EQ(reported_until_fence(), (std::vector<Event>{key("MetaLeft", true), key("MetaLeft", false)}));
}

TEST_F(WindowsHook, KeysHeldWithAltComeAsSystemKeysAndAreReported) {
    registered->replace({"KeyV"});
    send({key_input(VK_LMENU, true), key_input('V', true), key_input('V', false), key_input(VK_LMENU, false)});
    EXPECT_EQ(reported_until_fence(), (std::vector<Event>{key("AltLeft", true), key("KeyV", true),
                                                           key("KeyV", false), key("AltLeft", false)}));
}

TEST_F(WindowsHook, AHeldKeyRepeatsItsPressAndReleasesOnce) {
    registered->replace({"F9"});
    send({key_input(VK_F9, true), key_input(VK_F9, true), key_input(VK_F9, true), key_input(VK_F9, false)});
    EXPECT_EQ(reported_until_fence(), (std::vector<Event>{key("F9", true), key("F9", true), key("F9", true),
                                                           key("F9", false)}));
}

TEST_F(WindowsHook, ButtonsInWebNumbersButNeverTheLeftOneTheWheelOrMovement) {
    send({mouse_input(MOUSEEVENTF_LEFTDOWN), mouse_input(MOUSEEVENTF_LEFTUP), mouse_input(MOUSEEVENTF_MOVE),
          mouse_input(MOUSEEVENTF_WHEEL, static_cast<DWORD>(WHEEL_DELTA)),
          mouse_input(MOUSEEVENTF_XDOWN, XBUTTON1), mouse_input(MOUSEEVENTF_XUP, XBUTTON1),
          mouse_input(MOUSEEVENTF_XDOWN, XBUTTON2), mouse_input(MOUSEEVENTF_XUP, XBUTTON2),
          mouse_input(MOUSEEVENTF_MIDDLEDOWN), mouse_input(MOUSEEVENTF_MIDDLEUP),
          mouse_input(MOUSEEVENTF_RIGHTDOWN), mouse_input(MOUSEEVENTF_RIGHTUP)});
    EXPECT_EQ(reported_until_fence(), (std::vector<Event>{mouse(3, true), mouse(3, false), mouse(4, true),
                                                           mouse(4, false), mouse(1, true), mouse(1, false),
                                                           mouse(2, true), mouse(2, false)}));
}

// The hook passes every input on: the key state the system keeps still sees a reported key down.
TEST_F(WindowsHook, ReportedInputIsNotSwallowed) {
    registered->replace({"KeyV"});
    send({key_input('V', true)});
    EXPECT_EQ(reported_until_fence(), (std::vector<Event>{key("KeyV", true)}));
    EXPECT_NE(::GetAsyncKeyState('V') & 0x8000, 0);
    send({key_input('V', false)});
    EXPECT_EQ(reported_until_fence(), (std::vector<Event>{key("KeyV", false)}));
    EXPECT_EQ(::GetAsyncKeyState('V') & 0x8000, 0);
}

TEST(WindowsHookTranslation, MessagesToPressesAndButtons) {
    EXPECT_EQ(windows_key_pressed(WM_KEYDOWN), true);
    EXPECT_EQ(windows_key_pressed(WM_SYSKEYDOWN), true);
    EXPECT_EQ(windows_key_pressed(WM_KEYUP), false);
    EXPECT_EQ(windows_key_pressed(WM_SYSKEYUP), false);
    EXPECT_EQ(windows_key_pressed(WM_CHAR), std::nullopt);

    const struct {
        unsigned message;
        unsigned long data;
        std::optional<WindowsButton> expected;
    } cases[] = {
        {WM_LBUTTONDOWN, 0, std::nullopt},
        {WM_LBUTTONUP, 0, std::nullopt},
        {WM_MOUSEMOVE, 0, std::nullopt},
        {WM_MOUSEWHEEL, static_cast<unsigned long>(WHEEL_DELTA) << 16, std::nullopt},
        {WM_MOUSEHWHEEL, static_cast<unsigned long>(WHEEL_DELTA) << 16, std::nullopt},
        {WM_MBUTTONDOWN, 0, WindowsButton{1, true}},
        {WM_RBUTTONUP, 0, WindowsButton{2, false}},
        {WM_XBUTTONDOWN, XBUTTON1 << 16, WindowsButton{3, true}},
        {WM_XBUTTONUP, XBUTTON2 << 16, WindowsButton{4, false}},
        {WM_XBUTTONDOWN, 5ul << 16, WindowsButton{7, true}},  // a further extra button n is n + 2
        {WM_XBUTTONDOWN, 0, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(windows_mouse_button(c.message, c.data), c.expected) << c.message;
}

}  // namespace
}  // namespace zefra::input
