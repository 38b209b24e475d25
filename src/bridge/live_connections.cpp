#include "live_connections.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "common/secret.h"

namespace zefra::bridge {

std::uint64_t LiveConnections::lan_period() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->lan_period;
}

std::optional<LiveConnections::Entry> LiveConnections::add(bool network, std::uint64_t lan_period, Closer close) {
    std::lock_guard lock(shared_->mutex);
    if (network && lan_period != shared_->lan_period) return std::nullopt;
    const std::uint64_t id = shared_->next_id++;
    shared_->items.push_back(Item{id, network, {}, std::move(close)});
    return Entry(shared_, id);
}

std::size_t LiveConnections::close_where(const std::function<bool(const Item&)>& match, const char* reason) {
    std::vector<Closer> closers;
    {
        std::lock_guard lock(shared_->mutex);
        for (auto& item : shared_->items)
            if (item.close && match(item)) closers.push_back(std::exchange(item.close, nullptr));
    }
    for (auto& close : closers) close(reason);
    return closers.size();
}

std::size_t LiveConnections::close_device(std::string_view token) {
    if (token.empty()) return 0;
    return close_where([token](const Item& item) { return common::constant_time_equal(item.device, token); },
                       kDeviceRevoked);
}

std::size_t LiveConnections::close_network() {
    {
        std::lock_guard lock(shared_->mutex);
        ++shared_->lan_period;
    }
    return close_where([](const Item& item) { return item.network; }, kLanDisabled);
}

std::size_t LiveConnections::count() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->items.size();
}

LiveConnections::Entry::~Entry() {
    if (!shared_) return;
    std::lock_guard lock(shared_->mutex);
    auto& items = shared_->items;
    auto it = std::find_if(items.begin(), items.end(), [&](const Item& item) { return item.id == id_; });
    if (it != items.end()) items.erase(it);
}

void LiveConnections::Entry::set_device(std::string token) {
    std::lock_guard lock(shared_->mutex);
    auto it = std::find_if(shared_->items.begin(), shared_->items.end(), [&](const Item& item) { return item.id == id_; });
    if (it != shared_->items.end()) it->device = std::move(token);
}

}  // namespace zefra::bridge
