#include "broadcast.h"

#include <algorithm>

namespace zefra::bridge {

std::shared_ptr<Broadcast> Broadcast::create(std::size_t capacity) {
    std::shared_ptr<Broadcast> queue(new Broadcast(capacity));
    queue->self_ = queue;
    return queue;
}

void Broadcast::send(std::string text) {
    auto message = std::make_shared<const std::string>(std::move(text));
    std::vector<Receiver*> to_wake;
    {
        std::lock_guard lock(mutex_);
        if (receivers_.empty()) return;
        ring_.push_back(std::move(message));
        if (ring_.size() > capacity_) {
            ring_.pop_front();
            ++head_seq_;
        }
        trim_consumed();
        for (Receiver* r : receivers_)
            if (!r->wake_pending_.exchange(true)) to_wake.push_back(r);
        // Waking under the lock keeps a receiver from being destroyed meanwhile; wake-ups only post.
        for (Receiver* r : to_wake)
            if (r->wake_) r->wake_();
    }
}

// Messages every receiver has read are released early instead of waiting to be overwritten.
void Broadcast::trim_consumed() {
    std::uint64_t slowest = head_seq_ + ring_.size();
    for (Receiver* r : receivers_) slowest = std::min(slowest, r->position_);
    while (head_seq_ < slowest && !ring_.empty()) {
        ring_.pop_front();
        ++head_seq_;
    }
}

std::unique_ptr<Broadcast::Receiver> Broadcast::subscribe(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    if (silenced_) wake = nullptr;
    std::unique_ptr<Receiver> r(new Receiver(self_.lock(), head_seq_ + ring_.size(), std::move(wake)));
    receivers_.push_back(r.get());
    return r;
}

std::size_t Broadcast::receiver_count() const {
    std::lock_guard lock(mutex_);
    return receivers_.size();
}

void Broadcast::silence() {
    std::lock_guard lock(mutex_);
    silenced_ = true;
    for (Receiver* r : receivers_) r->wake_ = nullptr;
}

Broadcast::Receiver::~Receiver() {
    std::lock_guard lock(queue_->mutex_);
    std::erase(queue_->receivers_, this);
    queue_->trim_consumed();
}

Broadcast::Item Broadcast::Receiver::try_recv() {
    std::lock_guard lock(queue_->mutex_);
    auto& q = *queue_;
    if (position_ < q.head_seq_) {
        std::uint64_t dropped = q.head_seq_ - position_;
        position_ = q.head_seq_;
        return Lagged{dropped};
    }
    std::uint64_t end = q.head_seq_ + q.ring_.size();
    if (position_ >= end) return Empty{};
    return q.ring_[static_cast<std::size_t>(position_++ - q.head_seq_)];
}

}  // namespace zefra::bridge
