// The outbound queue's lag rule, without networking.
#include "broadcast.h"

#include <gtest/gtest.h>

namespace zefra::bridge {
namespace {

std::string take(Broadcast::Receiver& r) {
    auto item = r.try_recv();
    if (std::holds_alternative<Broadcast::Empty>(item)) return "<empty>";
    if (auto* lag = std::get_if<Broadcast::Lagged>(&item)) return "<lagged " + std::to_string(lag->dropped) + ">";
    return *std::get<Broadcast::Message>(item);
}

TEST(Broadcast, ReceiversSeeOnlyWhatIsSentAfterTheySubscribe) {
    auto q = Broadcast::create(4);
    q->send("lost: nobody listens");
    auto a = q->subscribe(nullptr);
    q->send("1");
    auto b = q->subscribe(nullptr);
    q->send("2");
    EXPECT_EQ(take(*a), "1");
    EXPECT_EQ(take(*a), "2");
    EXPECT_EQ(take(*a), "<empty>");
    EXPECT_EQ(take(*b), "2");
    EXPECT_EQ(take(*b), "<empty>");
}

TEST(Broadcast, ALaggingReceiverIsToldHowManyAndResumesAtTheOldestHeld) {
    auto q = Broadcast::create(4);
    auto slow = q->subscribe(nullptr);
    auto fast = q->subscribe(nullptr);
    for (int i = 0; i < 10; ++i) {
        q->send(std::to_string(i));
        EXPECT_EQ(take(*fast), std::to_string(i));
    }
    EXPECT_EQ(take(*slow), "<lagged 6>");
    for (const char* expected : {"6", "7", "8", "9", "<empty>"}) EXPECT_EQ(take(*slow), expected);

    // Exactly at capacity nothing is lost.
    for (int i = 0; i < 4; ++i) q->send("k" + std::to_string(i));
    for (const char* expected : {"k0", "k1", "k2", "k3", "<empty>"}) EXPECT_EQ(take(*slow), expected);
}

TEST(Broadcast, WakeUpIsCalledOncePerRearm) {
    auto q = Broadcast::create(8);
    int wakes = 0;
    auto r = q->subscribe([&] { ++wakes; });
    q->send("a");
    q->send("b");
    EXPECT_EQ(wakes, 1);
    r->rearm();
    q->send("c");
    EXPECT_EQ(wakes, 2);
    q->silence();
    r->rearm();
    q->send("d");
    EXPECT_EQ(wakes, 2);
    EXPECT_EQ(q->receiver_count(), 1u);
    r.reset();
    EXPECT_EQ(q->receiver_count(), 0u);
}

}  // namespace
}  // namespace zefra::bridge
