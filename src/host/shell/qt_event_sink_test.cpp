// Host events emitted from other threads while their receiver goes away, as at the program's exit
// when the bridge thread still emits. Also built with AddressSanitizer (see host.cmake).
#include "shell/qt_event_sink.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

namespace zefra {
namespace {

// Stands in for the shell: an object of the main thread that events are handed to.
struct Receiver : QObject {
    int delivered = 0;
};

std::shared_ptr<QtEventSink> sink_for(Receiver* receiver) {
    return std::make_shared<QtEventSink>(receiver, [receiver](const QString&, const Json&) { ++receiver->delivered; });
}

// A payload that takes a while to copy, as a companion's full state can.
Json large_payload() {
    Json p = Json::object();
    for (int i = 0; i < 200; ++i) p["member-" + std::to_string(i)] = {{"speaking", i % 2 == 0}, {"volume", i}};
    return p;
}

void process_events_until(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class QtEventSinkTest : public ::testing::Test {
protected:
    int argc_ = 1;
    char name_[16] = "event_sink_test";
    char* argv_[2] = {name_, nullptr};
    QCoreApplication app_{argc_, argv_};
};

TEST_F(QtEventSinkTest, DeliversOnTheReceiversThreadInOrder) {
    Receiver receiver;
    std::vector<std::string> names;
    auto ordered = std::make_shared<QtEventSink>(&receiver, [&](const QString& name, const Json& payload) {
        EXPECT_EQ(QThread::currentThread(), receiver.thread());
        names.push_back(name.toStdString() + "=" + payload.dump());
    });
    std::thread emitter([&] {
        for (int i = 0; i < 3; ++i) ordered->emit_event("test:n", i);
    });
    emitter.join();
    EXPECT_TRUE(names.empty()) << "delivered before the receiver's loop ran";
    process_events_until([&] { return names.size() == 3; });
    EXPECT_EQ(names, (std::vector<std::string>{"test:n=0", "test:n=1", "test:n=2"}));
}

TEST_F(QtEventSinkTest, NothingIsDeliveredAfterDetach) {
    Receiver receiver;
    auto sink = sink_for(&receiver);
    sink->emit_event("test:queued-before", nullptr);  // queued, not yet delivered
    sink->detach();
    std::thread([&] { sink->emit_event("test:after", nullptr); }).join();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(receiver.delivered, 0);
}

// Emitting threads run on while the receiver is detached and destroyed, many times over. A post
// to the destroyed receiver, or a call delivered to it, crashes here or under AddressSanitizer.
TEST_F(QtEventSinkTest, ReceiverDestroyedWhileOtherThreadsEmit) {
    const Json payload = large_payload();
    constexpr int kRounds = 300;
    constexpr int kEmitters = 4;
    for (int round = 0; round < kRounds; ++round) {
        auto* receiver = new Receiver;
        auto sink = sink_for(receiver);
        std::atomic<bool> stop{false};
        std::atomic<int> emitted{0};
        std::vector<std::thread> emitters;
        emitters.reserve(kEmitters);
        for (int t = 0; t < kEmitters; ++t)
            emitters.emplace_back([&] {
                while (!stop.load()) {
                    sink->emit_event("test:state", payload);
                    emitted.fetch_add(1);
                }
            });
        process_events_until([&] { return receiver->delivered > 0; });
        ASSERT_GT(receiver->delivered, 0) << "round " << round;
        sink->detach();
        delete receiver;
        // Emits keep coming after the receiver has gone; run whatever the loop holds.
        const int after = emitted.load();
        process_events_until([&] { return emitted.load() > after + 50; });
        QCoreApplication::sendPostedEvents();
        stop.store(true);
        for (auto& e : emitters) e.join();
    }
}

}  // namespace
}  // namespace zefra
