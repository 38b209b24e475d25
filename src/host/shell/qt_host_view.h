#pragma once
#include <QWebEnginePage>
#include <QWebEngineView>

#include "shell/window_options.h"

namespace zefra {

class QtShell;

// A page of the program (guarded: only its own origin, gets the command channel) or a popup
// the interface opened with window.open (ordinary web pages, no channel).
class HostPage : public QWebEnginePage {
    Q_OBJECT
public:
    enum class Kind { App, Popup };
    HostPage(QWebEngineProfile* profile, Kind kind, QtShell& shell, QObject* parent);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    Kind kind_;
    QtShell& shell_;
};

class HostView : public QWebEngineView {
    Q_OBJECT
public:
    HostView(const WindowOptions& options, HostPage* page);
    const std::string& label() const { return label_; }
    HostPage* hostPage() const { return page_; }

signals:
    void closing(HostView* view);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::string label_;
    HostPage* page_;
    bool skip_taskbar_ = false;
};

}  // namespace zefra
