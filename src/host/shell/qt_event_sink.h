#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <QObject>
#include <QString>

#include "events.h"

namespace zefra {

// Host events from any thread, handed to a receiver object on its own thread through its event
// loop. The receiver may go away while other threads still emit: detach() first, then destroy it.
class QtEventSink final : public EventSink {
public:
    // Runs on the receiver's thread, only while the receiver exists.
    using Deliver = std::function<void(const QString& name, const Json& payload)>;

    QtEventSink(QObject* receiver, Deliver deliver);

    // On the receiver's thread, before the receiver is destroyed. Once it returns no thread is
    // posting to the receiver and none will again, and nothing more is delivered.
    void detach();

    void emit_event(const std::string& name, const Json& payload) override;

private:
    const Deliver deliver_;
    // Checked by each queued call on the receiver's thread.
    const std::shared_ptr<std::atomic<bool>> attached_ = std::make_shared<std::atomic<bool>>(true);
    std::mutex mutex_;
    QObject* receiver_;  // guarded by mutex_: posting and detaching exclude each other
};

}  // namespace zefra
