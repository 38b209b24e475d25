#include "unauthenticated_limit.h"

namespace zefra::bridge {

UnauthenticatedLimit::UnauthenticatedLimit(std::size_t total, std::size_t per_address)
    : max_total_(total), max_per_address_(per_address) {}

std::optional<UnauthenticatedLimit::Place> UnauthenticatedLimit::try_take(const std::string& address) {
    std::lock_guard lock(counts_->mutex);
    auto& from_address = counts_->by_address[address];
    if (counts_->total >= max_total_ || from_address >= max_per_address_) {
        if (from_address == 0) counts_->by_address.erase(address);
        return std::nullopt;
    }
    ++counts_->total;
    ++from_address;
    return Place(counts_, address);
}

std::size_t UnauthenticatedLimit::count() const {
    std::lock_guard lock(counts_->mutex);
    return counts_->total;
}

UnauthenticatedLimit::Place::~Place() {
    if (!counts_) return;
    std::lock_guard lock(counts_->mutex);
    --counts_->total;
    auto it = counts_->by_address.find(address_);
    if (it != counts_->by_address.end() && --it->second == 0) counts_->by_address.erase(it);
}

}  // namespace zefra::bridge
