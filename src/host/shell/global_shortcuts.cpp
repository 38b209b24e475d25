#include "shell/global_shortcuts.h"

namespace zefra {

std::optional<std::string> GlobalShortcuts::add(const std::string& text) {
    auto parsed = parse_accelerator(text);
    if (!parsed) return "invalid accelerator: " + text;
    const std::string key = canonical_accelerator(*parsed);
    if (texts_.count(key)) return "already registered: " + text;
    if (auto error = grabber_->grab(*parsed)) return error;
    texts_[key] = text;
    return std::nullopt;
}

std::optional<std::string> GlobalShortcuts::remove(const std::string& text) {
    auto parsed = parse_accelerator(text);
    if (!parsed) return "invalid accelerator: " + text;
    auto it = texts_.find(canonical_accelerator(*parsed));
    if (it == texts_.end()) return "not registered: " + text;
    grabber_->ungrab(*parsed);
    texts_.erase(it);
    return std::nullopt;
}

std::variant<bool, std::string> GlobalShortcuts::contains(const std::string& text) const {
    auto parsed = parse_accelerator(text);
    if (!parsed) return "invalid accelerator: " + text;
    return texts_.count(canonical_accelerator(*parsed)) > 0;
}

std::optional<std::string> GlobalShortcuts::registered_text(const Accelerator& accelerator) const {
    auto it = texts_.find(canonical_accelerator(accelerator));
    if (it == texts_.end()) return std::nullopt;
    return it->second;
}

}  // namespace zefra
