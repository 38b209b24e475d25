#pragma once
#include <filesystem>
#include <map>
#include <memory>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include "shell/global_shortcuts.h"
#include "shell/qt_event_sink.h"
#include "shell/qt_host_view.h"
#include "shell/qt_single_instance.h"
#include "shell/shell.h"
#include "updater/qt_updater.h"

class QWebEngineProfile;

namespace zefra {

class AssetSchemeHandler;

// The shell on Qt WebEngine: one persistent profile shared by every window, the asset scheme,
// and one QWebChannel object per page of the program.
class QtShell final : public QObject, public Shell, public AppHandle {
    Q_OBJECT
public:
    QtShell(int& argc, char** argv);
    ~QtShell() override;

    void set_command_handler(const Dispatcher* dispatcher) override { commands_ = dispatcher; }
    void set_startup_hook(std::function<void(AppHandle&)> hook) override { startup_hook_ = std::move(hook); }
    std::optional<std::string> run(const AppConfig& config, const assets::AssetTable& assets) override;

    std::shared_ptr<EventSink> events() override { return sink_; }

    // Delivers an event to every window of the program, on the main thread.
    void broadcast(const QString& name, const Json& payload);
    HostPage* create_popup();

private:
    std::optional<std::string> create_window(const WindowOptions& options);
    HostView* find(const std::string& label) const;
    void register_shell_operations();
    void main_window_closing();
    void show_main_window();
    void close_windows();
    std::optional<std::string> relaunch();

    std::unique_ptr<QApplication> app_;
    std::unique_ptr<QAbstractNativeEventFilter> lost_window_watch_;  // goes before the application
    std::unique_ptr<QtSingleInstance> instance_;                     // this one too
    std::unique_ptr<GlobalShortcuts> shortcuts_;                     // and this one
    QWebEngineProfile* profile_ = nullptr;
    AssetSchemeHandler* scheme_ = nullptr;
    const Dispatcher* commands_ = nullptr;
    Dispatcher shell_ops_;
    std::function<void(AppHandle&)> startup_hook_;
    std::shared_ptr<QtEventSink> sink_;
    std::map<std::string, QPointer<HostView>> windows_;
    AppConfig config_;
    int popup_count_ = 0;
    std::filesystem::path own_executable_;  // resolved at start: an update replaces the file
    std::unique_ptr<updater::QtUpdater> updater_;
    bool relaunch_ = false;
};

}  // namespace zefra
