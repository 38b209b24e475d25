// X11: a passive key grab on the root window for each combination, once for every state of the
// lock modifiers (Caps Lock, Num Lock), since the server matches the modifier state exactly.
// The presses arrive on Qt's own connection and are taken out of its event stream here. The grab
// does not give the key to the program's own focused window either (owner_events off): a shortcut
// works the same whichever window has the focus.
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QtGui/qguiapplication_platform.h>

#include <array>
#include <vector>

#include "shell/global_shortcuts.h"

// Last: Xlib's macros (None, Bool, KeyPress…) clash with Qt's headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

namespace zefra {
namespace {

constexpr std::uint16_t kWatchedModifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

class XcbShortcutGrabber final : public ShortcutGrabber, public QAbstractNativeEventFilter {
public:
    explicit XcbShortcutGrabber(ShortcutPressed pressed) : pressed_(std::move(pressed)) {
        auto* app = qGuiApp;
        auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (x11) {
            display_ = x11->display();
            conn_ = x11->connection();
        }
        if (display_ && conn_) {
            root_ = static_cast<xcb_window_t>(XDefaultRootWindow(display_));
            num_lock_ = num_lock_mask();
            QCoreApplication::instance()->installNativeEventFilter(this);
        }
    }
    ~XcbShortcutGrabber() override {
        if (!conn_) return;
        QCoreApplication::instance()->removeNativeEventFilter(this);
        for (const auto& g : grabs_) ungrab_all(g.keycode, g.modifiers);
        xcb_flush(conn_);
    }

    std::optional<std::string> grab(const Accelerator& a) override {
        const std::string name = canonical_accelerator(a);
        if (!conn_) return "global shortcuts need an X11 display";
        auto keysym = x11_keysym(a.key);
        const xcb_keycode_t keycode = keysym ? static_cast<xcb_keycode_t>(XKeysymToKeycode(display_, *keysym)) : 0;
        if (keycode == 0) return "no key for " + name + " on this keyboard";
        const std::uint16_t mods = modifiers(a);
        std::vector<xcb_void_cookie_t> cookies;
        for (std::uint16_t lock : lock_states())
            cookies.push_back(xcb_grab_key_checked(conn_, 0, root_, mods | lock, keycode, XCB_GRAB_MODE_ASYNC,
                                                   XCB_GRAB_MODE_ASYNC));
        bool refused = false;
        for (auto cookie : cookies) {
            if (xcb_generic_error_t* error = xcb_request_check(conn_, cookie)) {
                refused = true;
                free(error);
            }
        }
        if (refused) {
            // A grab held by another client comes back as BadAccess; give back what we got.
            ungrab_all(keycode, mods);
            xcb_flush(conn_);
            return "shortcut taken by another program: " + name;
        }
        grabs_.push_back({a, keycode, mods, false});
        return std::nullopt;
    }

    void ungrab(const Accelerator& a) override {
        for (auto it = grabs_.begin(); it != grabs_.end(); ++it) {
            if (!(it->accelerator == a)) continue;
            ungrab_all(it->keycode, it->modifiers);
            xcb_flush(conn_);
            grabs_.erase(it);
            return;
        }
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != QByteArrayLiteral("xcb_generic_event_t")) return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const auto kind = event->response_type & 0x7F;
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
        const auto* key = static_cast<const xcb_key_press_event_t*>(message);
        if (key->event != root_) return false;
        for (auto& g : grabs_) {
            if (g.keycode != key->detail) continue;
            if (kind == XCB_KEY_RELEASE) {
                g.held = false;
                continue;
            }
            if ((key->state & kWatchedModifiers) != g.modifiers || g.held) continue;
            // A held key repeats; one press is one activation.
            g.held = true;
            Accelerator fired = g.accelerator;
            QMetaObject::invokeMethod(QCoreApplication::instance(), [this, fired] { pressed_(fired); }, Qt::QueuedConnection);
        }
        return true;  // a press on the root window is ours alone
    }

private:
    struct Grab {
        Accelerator accelerator;
        xcb_keycode_t keycode;
        std::uint16_t modifiers;
        bool held;
    };

    static std::uint16_t modifiers(const Accelerator& a) {
        std::uint16_t m = 0;
        if (a.control) m |= XCB_MOD_MASK_CONTROL;
        if (a.alt) m |= XCB_MOD_MASK_1;
        if (a.shift) m |= XCB_MOD_MASK_SHIFT;
        if (a.super) m |= XCB_MOD_MASK_4;
        return m;
    }

    std::array<std::uint16_t, 4> lock_states() const {
        return {0, XCB_MOD_MASK_LOCK, num_lock_, static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | num_lock_)};
    }

    void ungrab_all(xcb_keycode_t keycode, std::uint16_t mods) {
        for (std::uint16_t lock : lock_states()) xcb_ungrab_key(conn_, keycode, root_, mods | lock);
    }

    // The modifier bit that Num Lock sets on this server (Mod2 almost everywhere).
    std::uint16_t num_lock_mask() const {
        std::uint16_t mask = XCB_MOD_MASK_2;
        const KeyCode num_lock = XKeysymToKeycode(display_, XK_Num_Lock);
        XModifierKeymap* map = XGetModifierMapping(display_);
        if (!map || num_lock == 0) {
            if (map) XFreeModifiermap(map);
            return mask;
        }
        for (int mod = 0; mod < 8; ++mod)
            for (int k = 0; k < map->max_keypermod; ++k)
                if (map->modifiermap[mod * map->max_keypermod + k] == num_lock) mask = static_cast<std::uint16_t>(1 << mod);
        XFreeModifiermap(map);
        return mask;
    }

    ShortcutPressed pressed_;
    Display* display_ = nullptr;
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = 0;
    std::uint16_t num_lock_ = XCB_MOD_MASK_2;
    std::vector<Grab> grabs_;
};

}  // namespace

std::unique_ptr<ShortcutGrabber> make_shortcut_grabber(ShortcutPressed pressed) {
    return std::make_unique<XcbShortcutGrabber>(std::move(pressed));
}

}  // namespace zefra
