#include "shell/qt_event_sink.h"

#include <utility>

#include <QMetaObject>

namespace zefra {

QtEventSink::QtEventSink(QObject* receiver, Deliver deliver) : deliver_(std::move(deliver)), receiver_(receiver) {}

void QtEventSink::detach() {
    const std::lock_guard lock(mutex_);
    attached_->store(false);
    receiver_ = nullptr;
}

void QtEventSink::emit_event(const std::string& name, const Json& payload) {
    // Built outside the lock: copying a large payload must not hold up other threads.
    auto call = [deliver = deliver_, attached = attached_, event = QString::fromStdString(name), payload] {
        if (attached->load()) deliver(event, payload);
    };
    const std::lock_guard lock(mutex_);
    if (!receiver_) return;
    // The receiver is the call's context: Qt runs the call on the receiver's thread, and drops it
    // if the receiver is destroyed first. Posting under the lock keeps detach() (and so the
    // receiver's destruction) from going ahead meanwhile.
    QMetaObject::invokeMethod(receiver_, std::move(call), Qt::QueuedConnection);
}

}  // namespace zefra
