#include "shell/qt_host_view.h"

#include <cstdio>

#include <QCloseEvent>
#include <QShowEvent>
#include <QDesktopServices>

#include "shell/app_config.h"
#include "shell/qt_shell.h"
#include "shell/qt_taskbar.h"

namespace zefra {

HostPage::HostPage(QWebEngineProfile* profile, Kind kind, QtShell& shell, QObject* parent)
    : QWebEnginePage(profile, parent), kind_(kind), shell_(shell) {
    connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl& origin, Feature feature) {
        bool own = kind_ == Kind::App && origin.scheme() == QLatin1String(kAssetScheme);
        setFeaturePermission(origin, feature,
                             own && feature == MediaAudioCapture ? PermissionGrantedByUser : PermissionDeniedByUser);
    });
}

bool HostPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) {
    const bool web = url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
    if (kind_ == Kind::Popup) return web || url.scheme() == QLatin1String("about");
    if (!is_main_frame) return true;  // frames are governed by the page's frame-src policy
    if (url.scheme() == QLatin1String(kAssetScheme) && url.host() == QLatin1String(kAssetHost)) return true;
    // A followed link to the web opens in the user's browser, never inside the program.
    if (web && type == NavigationTypeLinkClicked) QDesktopServices::openUrl(url);
    else std::fprintf(stderr, "[host] refused navigation to %s\n", url.toDisplayString().toUtf8().constData());
    return false;
}

QWebEnginePage* HostPage::createWindow(WebWindowType) { return shell_.create_popup(); }

HostView::HostView(const WindowOptions& o, HostPage* page) : label_(o.label), page_(page) {
    setAttribute(Qt::WA_DeleteOnClose);
    Qt::WindowFlags flags = Qt::Window;
    if (!o.decorations) flags |= Qt::FramelessWindowHint;
    if (o.always_on_top) flags |= Qt::WindowStaysOnTopHint;
    if (o.skip_taskbar) flags |= Qt::Tool;
    setWindowFlags(flags);
    if (o.transparent) {
        setAttribute(Qt::WA_TranslucentBackground);
        setStyleSheet("background: transparent");
        page->setBackgroundColor(Qt::transparent);
    }
    if (!o.focus) setAttribute(Qt::WA_ShowWithoutActivating);
    setPage(page);
    page->setParent(this);
    setWindowTitle(QString::fromStdString(o.title));
    resize(static_cast<int>(o.width), static_cast<int>(o.height));
    if (o.min_width || o.min_height)
        setMinimumSize(static_cast<int>(o.min_width.value_or(0)), static_cast<int>(o.min_height.value_or(0)));
    if (!o.resizable) setFixedSize(size());
    if (o.x && o.y) move(static_cast<int>(*o.x), static_cast<int>(*o.y));
    skip_taskbar_ = o.skip_taskbar;
}

// Here, not at construction: the native window is made anew before the first show (the web view
// changes its surface type), and here it exists and is not yet mapped.
void HostView::showEvent(QShowEvent* event) {
    if (skip_taskbar_ && !event->spontaneous()) keep_off_taskbar(*this);
    QWebEngineView::showEvent(event);
}

void HostView::closeEvent(QCloseEvent* event) {
    emit closing(this);
    event->accept();
}

}  // namespace zefra
