#pragma once
// Multi-consumer broadcast queue of texts with a fixed capacity. Each receiver sees the messages
// sent after it subscribed. A receiver that falls more than `capacity` behind loses the oldest
// ones (for itself alone), is told how many, and goes on with the oldest message still held.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace zefra::bridge {

inline constexpr std::size_t kOutboundCapacity = 256;

class Broadcast {
public:
    using Message = std::shared_ptr<const std::string>;
    struct Empty {};
    struct Lagged {
        std::uint64_t dropped;
    };
    using Item = std::variant<Empty, Lagged, Message>;

    class Receiver {
    public:
        ~Receiver();
        Receiver(const Receiver&) = delete;
        Receiver& operator=(const Receiver&) = delete;

        Item try_recv();
        // Call before the last check ahead of sleeping: the next send calls the wake-up again.
        void rearm() { wake_pending_.store(false); }

    private:
        friend class Broadcast;
        Receiver(std::shared_ptr<Broadcast> queue, std::uint64_t position, std::function<void()> wake)
            : queue_(std::move(queue)), position_(position), wake_(std::move(wake)) {}

        std::shared_ptr<Broadcast> queue_;
        std::uint64_t position_;  // sequence number of the next message to read; guarded by queue_->mutex_
        std::function<void()> wake_;  // guarded by queue_->mutex_
        std::atomic<bool> wake_pending_{false};
    };

    static std::shared_ptr<Broadcast> create(std::size_t capacity = kOutboundCapacity);

    // Dropped when nobody is subscribed. `wake` is called (from the sender's thread) when a
    // message arrives for a receiver that re-armed; it must only schedule work.
    void send(std::string text);
    std::unique_ptr<Receiver> subscribe(std::function<void()> wake);
    std::size_t receiver_count() const;
    // After this no wake-up is called any more (the runtime they post to is going away).
    void silence();

private:
    explicit Broadcast(std::size_t capacity) : capacity_(capacity) {}
    void trim_consumed();

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<Message> ring_;
    std::uint64_t head_seq_ = 0;  // sequence number of ring_.front()
    std::vector<Receiver*> receivers_;
    bool silenced_ = false;
    std::weak_ptr<Broadcast> self_;
};

}  // namespace zefra::bridge
