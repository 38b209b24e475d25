#pragma once
// System-wide shortcuts registered by the interface: the bookkeeping here, the grabbing of keys
// by the window system behind ShortcutGrabber (one implementation per platform).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "shell/accelerator.h"

namespace zefra {

class ShortcutGrabber {
public:
    virtual ~ShortcutGrabber() = default;
    // Takes the key combination for this program alone; an error text when the window system
    // refuses (another program holds it, no such key on this keyboard, no such window system).
    virtual std::optional<std::string> grab(const Accelerator& accelerator) = 0;
    virtual void ungrab(const Accelerator& accelerator) = 0;
};

// Calls `pressed` with a press of a grabbed combination, on the main thread.
using ShortcutPressed = std::function<void(const Accelerator&)>;
std::unique_ptr<ShortcutGrabber> make_shortcut_grabber(ShortcutPressed pressed);

class GlobalShortcuts {
public:
    explicit GlobalShortcuts(std::unique_ptr<ShortcutGrabber> grabber) : grabber_(std::move(grabber)) {}

    // Errors: "invalid accelerator: <text>", "already registered: <text>", or the grabber's.
    std::optional<std::string> add(const std::string& text);
    // Errors: "invalid accelerator: <text>", "not registered: <text>".
    std::optional<std::string> remove(const std::string& text);
    std::variant<bool, std::string> contains(const std::string& text) const;
    // The text the combination was registered with, when it is registered.
    std::optional<std::string> registered_text(const Accelerator& accelerator) const;

private:
    std::unique_ptr<ShortcutGrabber> grabber_;
    std::map<std::string, std::string> texts_;  // canonical spelling -> the text registered
};

}  // namespace zefra
