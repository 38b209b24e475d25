// The hook against a real X server ($DISPLAY; Xvfb under the test scripts): keys and buttons are
// injected with xdotool (XTEST) while a window of this test, not the hook, has the focus.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "input/input_hook.h"

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xlib.h>

namespace zefra::input {
namespace {

using namespace std::chrono_literals;

class RecordingSink : public EventSink {
public:
    void emit_event(const std::string& name, const Json& payload) override {
        std::lock_guard lock(mutex_);
        events_.push_back(name + " " + payload.dump());
        changed_.notify_all();
    }

    // Waits until `last` arrives, then takes every event so far. Empty if it never arrives.
    std::vector<std::string> take_through(const std::string& last, std::chrono::seconds patience = 10s) {
        std::unique_lock lock(mutex_);
        bool arrived = changed_.wait_for(lock, patience, [&] { return !events_.empty() && events_.back() == last; });
        std::vector<std::string> out;
        if (arrived) out.swap(events_);
        return out;
    }

    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

// Log lines, shared with a thread that may outlive the test.
class Lines {
public:
    void add(const std::string& line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
    }
    std::vector<std::string> all() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

const std::string kShiftDown = R"(global-key {"code":"ShiftLeft","pressed":true})";
const std::string kShiftUp = R"(global-key {"code":"ShiftLeft","pressed":false})";

void xdotool(const std::string& args) { ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args; }

// A window of another client, mapped, focused and under the pointer: the stand-in for the game.
class ForeignWindow {
public:
    ForeignWindow() : display_(XOpenDisplay(nullptr)) {
        if (!display_) return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 100, 100, 200, 200, 0, 0, 0);
        XSelectInput(display_, window_, KeyPressMask | ButtonPressMask);
        XMapWindow(display_, window_);
        XSync(display_, False);
        XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
        XWarpPointer(display_, None, window_, 0, 0, 0, 0, 50, 50);
        XSync(display_, False);
    }
    ~ForeignWindow() {
        if (display_) XCloseDisplay(display_);
    }
    ForeignWindow(const ForeignWindow&) = delete;
    ForeignWindow& operator=(const ForeignWindow&) = delete;

    // As full-screen games do: all keys and buttons go to this window alone.
    bool grab() {
        bool keyboard = XGrabKeyboard(display_, window_, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
        bool pointer = XGrabPointer(display_, window_, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                                    CurrentTime) == GrabSuccess;
        XSync(display_, False);
        return keyboard && pointer;
    }

    bool focused() const {
        if (!display_) return false;
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        return focus == window_;
    }

    // Key presses (by keycode) and button presses the window itself received so far.
    std::vector<std::string> received() {
        XSync(display_, False);
        std::vector<std::string> out;
        while (XPending(display_) > 0) {
            XEvent e;
            XNextEvent(display_, &e);
            if (e.type == KeyPress) out.push_back("key " + std::to_string(e.xkey.keycode));
            if (e.type == ButtonPress) out.push_back("button " + std::to_string(e.xbutton.button));
        }
        return out;
    }

private:
    Display* display_;
    Window window_ = 0;
};

TEST(X11InputHook, WithoutADisplayTheHookReportsWhyAndReturns) {
    const char* old = std::getenv("DISPLAY");
    const std::string saved = old ? old : "";
    setenv("DISPLAY", ":4095", 1);
    std::vector<std::string> log;
    InputHandler handler(std::make_shared<RecordingSink>(), std::make_shared<RegisteredKeys>(),
                         [&log](const std::string& line) { log.push_back(line); });
    run_input_hook(handler, [&log](const std::string& line) { log.push_back(line); });
    if (old) setenv("DISPLAY", saved.c_str(), 1);
    else unsetenv("DISPLAY");
    EXPECT_EQ(log, (std::vector<std::string>{R"([zefra] low-level hook failed: X11: cannot open display ":4095")"}));
}

const std::string kVDown = R"(global-key {"code":"KeyV","pressed":true})";
const std::string kVUp = R"(global-key {"code":"KeyV","pressed":false})";
const std::string kBDown = R"(global-key {"code":"KeyB","pressed":true})";
const std::string kBUp = R"(global-key {"code":"KeyB","pressed":false})";
std::string button(int n, bool pressed) {
    return R"(global-mouse {"button":)" + std::to_string(n) + R"(,"pressed":)" + (pressed ? "true" : "false") + "}";
}

// The hook on a thread of its own, reporting to `sink`, while `game` has the focus.
class X11InputHookWithFocusElsewhere : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        game = std::make_unique<ForeignWindow>();
        ASSERT_TRUE(game->focused());
        // Never joined, as in the host: it blocks in the wait for X events until the process ends.
        std::thread([sink = sink, keys = keys, log = log] {
            auto record = [log](const std::string& line) { log->add(line); };
            InputHandler handler(sink, keys, record);
            run_input_hook(handler, record);
        }).detach();
        // The hook is listening once a Shift press comes through.
        bool listening = false;
        for (int i = 0; i < 20 && !listening; ++i) {
            xdotool(kShiftTap);
            listening = !sink->take_through(kShiftUp, 1s).empty();
        }
        ASSERT_TRUE(listening);
        sink->clear();
        game->received();
    }

    void TearDown() override {
        if (game) {
            EXPECT_TRUE(game->focused());
        }
        EXPECT_EQ(log->all(), std::vector<std::string>{});
    }

    // Each injection ends with a left Shift press and release, which are always reported: once
    // they are in, everything injected before them has been handled. By keycode (50), because
    // xdotool sends a modifier named by keysym up twice.
    static constexpr const char* kShiftTap = "key 50";
    std::vector<std::string> events_of(const std::string& inputs, const std::string& tap = kShiftTap,
                                       const std::string& last = kShiftUp) {
        xdotool(inputs + " " + tap);
        return sink->take_through(last);
    }

    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::shared_ptr<RegisteredKeys> keys = std::make_shared<RegisteredKeys>();
    std::shared_ptr<Lines> log = std::make_shared<Lines>();
    std::unique_ptr<ForeignWindow> game;
};

TEST_F(X11InputHookWithFocusElsewhere, ReportsModifiersAndRegisteredKeysOnly) {
    const std::string ctrl_right_down = R"(global-key {"code":"ControlRight","pressed":true})";
    const std::string ctrl_right_up = R"(global-key {"code":"ControlRight","pressed":false})";
    struct Step {
        std::vector<std::string> registered;
        std::string inject;
        std::vector<std::string> expected;
        // The fence: tapped after `inject`, its release ends the step's events.
        std::string tap = kShiftTap;
        std::string last = kShiftUp;
    };
    const Step steps[] = {
        {{}, "key v b", {kShiftDown, kShiftUp}},
        {{"KeyV"}, "key v b", {kVDown, kVUp, kShiftDown, kShiftUp}},
        {{"KeyB"}, "key v b", {kBDown, kBUp, kShiftDown, kShiftUp}},
        {{"KeyB", "KeyV"}, "keydown v keydown b keyup v keyup b", {kVDown, kBDown, kVUp, kBUp, kShiftDown, kShiftUp}},
        // Right Shift, the keypad's Enter, the right Windows key: told apart on X11.
        {{"NumpadEnter"}, "key 62 key 104 key 36 key 134",
         {R"(global-key {"code":"ShiftRight","pressed":true})", R"(global-key {"code":"ShiftRight","pressed":false})",
          R"(global-key {"code":"NumpadEnter","pressed":true})", R"(global-key {"code":"NumpadEnter","pressed":false})",
          R"(global-key {"code":"MetaRight","pressed":true})", R"(global-key {"code":"MetaRight","pressed":false})",
          kShiftDown, kShiftUp}},
        // Shift by its key name: xdotool releases it twice, the hook reports one release. Fenced
        // with the right Control, so the fence's own release cannot be mistaken for the second one.
        {{}, "key shift", {kShiftDown, kShiftUp, ctrl_right_down, ctrl_right_up}, "key 105", ctrl_right_up},
    };
    for (const auto& step : steps) {
        keys->replace(step.registered);
        EXPECT_EQ(events_of(step.inject, step.tap, step.last), step.expected) << step.inject;
    }
    // Observe-only: the focused window got every key, reported or not.
    auto got = game->received();
    for (const char* key : {"key 55", "key 56", "key 104", "key 36"})
        EXPECT_NE(std::count(got.begin(), got.end(), key), 0) << key;
}

TEST_F(X11InputHookWithFocusElsewhere, ReportsButtonsButTheLeftAndTheWheel) {
    // left, wheel up and down, back, middle, right, forward
    EXPECT_EQ(events_of("click 1 click 4 click 5 click 8 click 2 click 3 click 9"),
              (std::vector<std::string>{button(3, true), button(3, false), button(1, true), button(1, false),
                                        button(2, true), button(2, false), button(4, true), button(4, false),
                                        kShiftDown, kShiftUp}));
    auto got = game->received();
    for (const char* click : {"button 1", "button 4", "button 8", "button 2"})
        EXPECT_NE(std::count(got.begin(), got.end(), click), 0) << click;
}

TEST_F(X11InputHookWithFocusElsewhere, AGameThatGrabsKeyboardAndPointerHidesNothing) {
    ASSERT_TRUE(game->grab());
    keys->replace({"KeyV"});
    EXPECT_EQ(events_of("key v click 8"),
              (std::vector<std::string>{kVDown, kVUp, button(3, true), button(3, false), kShiftDown, kShiftUp}));
    auto got = game->received();
    for (const char* input : {"key 55", "button 8"}) EXPECT_NE(std::count(got.begin(), got.end(), input), 0) << input;
}

}  // namespace
}  // namespace zefra::input
