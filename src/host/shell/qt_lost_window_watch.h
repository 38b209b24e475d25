#pragma once
#include <memory>

#include <QAbstractNativeEventFilter>

namespace zefra {

// Closes a window of the program whose native window another program destroyed (a forced close,
// as `xdotool windowclose` does). The window system reports it, Qt does not act on it, and the
// window's page would live on unseen: a popup's opener would never see it closed. The close takes
// the usual way (close event, then the window and its page are deleted). Install it on the
// application; one implementation per window system.
std::unique_ptr<QAbstractNativeEventFilter> make_lost_window_watch();

}  // namespace zefra
