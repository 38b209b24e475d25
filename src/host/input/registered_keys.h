#pragma once
// The key names the interface registered: written by the commands on the main thread, read by
// the hook thread for every ordinary key. One lock, held for one look-up or one swap.
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zefra::input {

class RegisteredKeys {
public:
    using Names = std::set<std::string, std::less<>>;

    // Replaces the whole set. Names outside the key table are kept but never match.
    void replace(const std::vector<std::string>& names);
    void clear();
    // False for every name once the set is poisoned.
    bool contains(std::string_view name) const;

    // Runs `change` on the set under the lock. If it throws, the set's state is unknown: it is
    // poisoned for good (replace and clear do nothing, contains answers false) and the exception
    // goes on. Does nothing on a poisoned set.
    template <class Change>
    void modify(Change&& change) {
        std::lock_guard lock(mutex_);
        if (poisoned_) return;
        try {
            std::forward<Change>(change)(names_);
        } catch (...) {
            poisoned_ = true;
            throw;
        }
    }

    bool poisoned() const;

private:
    mutable std::mutex mutex_;
    Names names_;
    bool poisoned_ = false;
};

}  // namespace zefra::input
