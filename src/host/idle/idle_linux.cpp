// X11's screen-saver extension: the server's own count of the time since the last input event
// from any device, whichever window received it. Under XWayland it only sees input to X windows,
// so it can miss activity but never invents it.
#include <cstdlib>
#include <mutex>

#include "idle/idle_source.h"

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace zefra::idle {
namespace {

class X11IdleSource final : public IdleSource {
public:
    ~X11IdleSource() override {
        if (display_) XCloseDisplay(display_);
    }

    IdleReading idle_ms() override {
        std::lock_guard lock(mutex_);
        // Opened on first use and kept; a display that cannot be opened is tried again next time.
        if (!display_) {
            const char* name = std::getenv("DISPLAY");
            if (!name || !*name) return IdleFailure{"no X display (DISPLAY is not set)"};
            display_ = XOpenDisplay(name);
            if (!display_) return IdleFailure{std::string("cannot open the X display ") + name};
            int event_base = 0;
            int error_base = 0;
            has_extension_ = XScreenSaverQueryExtension(display_, &event_base, &error_base) != 0;
        }
        if (!has_extension_) return IdleFailure{"the X server has no screen-saver extension"};
        XScreenSaverInfo* info = XScreenSaverAllocInfo();
        if (!info) return IdleFailure{"out of memory"};
        Status ok = XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info);
        std::uint64_t idle = info->idle;
        XFree(info);
        if (!ok) return IdleFailure{"the X server did not answer the idle query"};
        return idle;
    }

private:
    std::mutex mutex_;
    Display* display_ = nullptr;
    bool has_extension_ = false;
};

}  // namespace

std::unique_ptr<IdleSource> platform_idle_source() { return std::make_unique<X11IdleSource>(); }

}  // namespace zefra::idle
