#pragma once
#include <QWidget>

namespace zefra {

// Keeps a top-level window out of the taskbar and the pager. A utility window
// type alone does not do it on X11: some taskbars list utility windows. Call
// before the window is first shown; one implementation per window system.
void keep_off_taskbar(QWidget& window);

}  // namespace zefra
