#pragma once
// Unbounded queue of empty restart signals; each queued signal causes one close-and-rebind of
// the listener. Usable from any thread.
#include <cstdint>
#include <functional>
#include <mutex>

namespace zefra::bridge {

class RestartQueue {
public:
    void signal();
    bool try_take();
    // The listener's wake-up, called after each signal; it must only schedule work.
    void set_waker(std::function<void()> waker);
    std::uint64_t pending() const;

private:
    mutable std::mutex mutex_;
    std::uint64_t pending_ = 0;
    std::function<void()> waker_;
};

}  // namespace zefra::bridge
