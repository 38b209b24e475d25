// X11 (xcb): a DestroyNotify for the native window of one of the program's windows that still
// shows it. Qt destroys a native window itself only when its widget is deleted or recreated, and
// by then no widget has that window any more, so those pass by.
#include "shell/qt_lost_window_watch.h"

#include <xcb/xproto.h>

#include <QApplication>
#include <QByteArray>
#include <QMetaObject>
#include <QWidget>

#include "shell/qt_host_view.h"

namespace zefra {
namespace {

HostView* view_with_native_window(WId window) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* view = qobject_cast<HostView*>(widget);
        // internalWinId() never creates a native window, unlike winId().
        if (view && view->internalWinId() == window) return view;
    }
    return nullptr;
}

class XcbLostWindowWatch final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != QByteArrayLiteral("xcb_generic_event_t")) return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_DESTROY_NOTIFY) return false;
        const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
        if (HostView* view = view_with_native_window(destroyed->window)) {
            // Closed from the event loop, not from inside the window system's event handling.
            QMetaObject::invokeMethod(view, [view] { view->close(); }, Qt::QueuedConnection);
        }
        return false;  // Qt sees the event as before
    }
};

}  // namespace

std::unique_ptr<QAbstractNativeEventFilter> make_lost_window_watch() { return std::make_unique<XcbLostWindowWatch>(); }

}  // namespace zefra
