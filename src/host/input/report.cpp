#include "input/report.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "input/key_names.h"

namespace zefra::input {

std::optional<KeyReport> report_key(std::string_view name, bool pressed, const RegisteredKeys& registered) {
    if (name.empty()) return std::nullopt;
    if (is_modifier(name) || registered.contains(name)) return KeyReport{name, pressed};
    return std::nullopt;
}

std::optional<MouseReport> report_mouse(std::optional<int> button, bool pressed) {
    if (!button || *button <= 0) return std::nullopt;
    return MouseReport{*button, pressed};
}

namespace {

// True when the transition is new: a press, or a release that does not repeat the last report.
template <class T, class Key>
bool passes(std::vector<T>& released, const Key& key, bool pressed) {
    auto it = std::find(released.begin(), released.end(), key);
    if (pressed) {
        if (it != released.end()) released.erase(it);
        return true;
    }
    if (it != released.end()) return false;
    released.emplace_back(key);
    return true;
}

}  // namespace

bool Transitions::key(std::string_view name, bool pressed) { return passes(released_keys_, name, pressed); }

bool Transitions::button(int button, bool pressed) { return passes(released_buttons_, button, pressed); }

Json payload(const KeyReport& report) { return Json{{"code", report.code}, {"pressed", report.pressed}}; }

Json payload(const MouseReport& report) { return Json{{"button", report.button}, {"pressed", report.pressed}}; }

InputHandler::InputHandler(std::shared_ptr<EventSink> events, std::shared_ptr<const RegisteredKeys> registered,
                           Log log)
    : events_(std::move(events)), registered_(std::move(registered)), log_(std::move(log)) {}

template <class Handle>
void InputHandler::guarded(Handle&& handle) noexcept {
    try {
        std::forward<Handle>(handle)();
    } catch (const std::exception& e) {
        try {
            log_(std::string("[zefra] input callback failed, event dropped: ") + e.what());
        } catch (...) {  // nothing left to tell it with
        }
    } catch (...) {
        try {
            log_("[zefra] input callback failed, event dropped: unknown error");
        } catch (...) {
        }
    }
}

void InputHandler::key(std::string_view name, bool pressed) noexcept {
    guarded([&] {
        auto report = report_key(name, pressed, *registered_);
        if (report && transitions_.key(report->code, pressed)) events_->emit_event(kKeyEvent, payload(*report));
    });
}

void InputHandler::mouse(std::optional<int> button, bool pressed) noexcept {
    guarded([&] {
        auto report = report_mouse(button, pressed);
        if (report && transitions_.button(report->button, pressed)) events_->emit_event(kMouseEvent, payload(*report));
    });
}

}  // namespace zefra::input
