#include "restart.h"

namespace zefra::bridge {

void RestartQueue::signal() {
    std::lock_guard lock(mutex_);
    ++pending_;
    if (waker_) waker_();
}

bool RestartQueue::try_take() {
    std::lock_guard lock(mutex_);
    if (pending_ == 0) return false;
    --pending_;
    return true;
}

void RestartQueue::set_waker(std::function<void()> waker) {
    std::lock_guard lock(mutex_);
    waker_ = std::move(waker);
}

std::uint64_t RestartQueue::pending() const {
    std::lock_guard lock(mutex_);
    return pending_;
}

}  // namespace zefra::bridge
