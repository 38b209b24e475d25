#include "unauthenticated_limit.h"

#include <algorithm>

namespace zefra::bridge {

UnauthenticatedLimit::UnauthenticatedLimit(std::size_t total, std::size_t per_address, WhenFull when_full)
    : max_total_(total), max_per_address_(per_address), when_full_(when_full) {}

void UnauthenticatedLimit::Counts::remove(std::list<Waiter>::iterator it) {
    auto from = by_address.find(it->address);
    if (from != by_address.end() && --from->second == 0) by_address.erase(from);
    waiting.erase(it);
}

std::optional<UnauthenticatedLimit::Place> UnauthenticatedLimit::try_take(const std::string& address,
                                                                          std::function<void()> close) {
    std::function<void()> close_evicted;
    std::uint64_t id = 0;
    {
        std::lock_guard lock(counts_->mutex);
        auto& waiting = counts_->waiting;
        auto from = counts_->by_address.find(address);
        const std::size_t from_address = from == counts_->by_address.end() ? 0 : from->second;
        const bool address_full = from_address >= max_per_address_;
        const bool all_full = waiting.size() >= max_total_;
        if (address_full || all_full) {
            if (when_full_ == WhenFull::refuse || max_total_ == 0 || max_per_address_ == 0) return std::nullopt;
            // Free the place of the limit that was hit: the same address's oldest, else the oldest of all.
            auto oldest = address_full ? std::find_if(waiting.begin(), waiting.end(),
                                                      [&](const Waiter& w) { return w.address == address; })
                                       : waiting.begin();
            close_evicted = std::move(oldest->close);
            counts_->remove(oldest);
        }
        id = counts_->next_id++;
        waiting.push_back(Waiter{id, address, std::move(close)});
        ++counts_->by_address[address];
    }
    if (close_evicted) close_evicted();
    return Place(counts_, id);
}

std::size_t UnauthenticatedLimit::count() const {
    std::lock_guard lock(counts_->mutex);
    return counts_->waiting.size();
}

UnauthenticatedLimit::Place::~Place() {
    if (!counts_) return;
    std::lock_guard lock(counts_->mutex);
    // An evicted connection's place has already gone to a newer one.
    auto& waiting = counts_->waiting;
    auto it = std::find_if(waiting.begin(), waiting.end(), [&](const Waiter& w) { return w.id == id_; });
    if (it != waiting.end()) counts_->remove(it);
}

}  // namespace zefra::bridge
