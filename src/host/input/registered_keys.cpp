#include "input/registered_keys.h"

namespace zefra::input {

void RegisteredKeys::replace(const std::vector<std::string>& names) {
    // Built and later freed outside the lock, so the hook thread waits only for the swap.
    Names fresh(names.begin(), names.end());
    modify([&fresh](Names& current) { current.swap(fresh); });
}

void RegisteredKeys::clear() {
    Names old;
    modify([&old](Names& current) { current.swap(old); });
}

bool RegisteredKeys::contains(std::string_view name) const {
    std::lock_guard lock(mutex_);
    return !poisoned_ && names_.find(name) != names_.end();
}

bool RegisteredKeys::poisoned() const {
    std::lock_guard lock(mutex_);
    return poisoned_;
}

}  // namespace zefra::input
