#include "shell/qt_shell.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QIcon>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlScheme>
#include <QWindow>

#include "commands/args.h"
#include "common/secret.h"
#include "shell/qt_asset_scheme.h"
#include "shell/qt_host_channel.h"
#include "shell/qt_lost_window_watch.h"
#include "updater/own_executable.h"
#include "updater/updater_settings.h"

// Resources of a static library are registered explicitly.
static void init_host_resources() { Q_INIT_RESOURCE(host); }

namespace zefra {
namespace {

// Each page's key for the host channel: 32 random bytes, 64 hex digits.
constexpr std::size_t kPageKeyBytes = 32;

QString read_resource(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

QString web_data_folder() {
    // XDG data home on Linux; survives updates of the program.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/" + kAppIdentifier;
}

}  // namespace

QtShell::QtShell(int& argc, char** argv) : own_executable_(updater::own_executable()) {
    common::init_sodium();
    init_host_resources();
    // The scheme must be known before the application object exists. SecureScheme gives the
    // page a secure context (media devices, audio worklets).
    QWebEngineUrlScheme scheme(kAssetScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
                    QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QCoreApplication::setApplicationName(kProductName);
    QCoreApplication::setOrganizationDomain("izavadeza.zud");
    app_ = std::make_unique<QApplication>(argc, argv);
    QGuiApplication::setDesktopFileName(kAppIdentifier);
    lost_window_watch_ = make_lost_window_watch();
    app_->installNativeEventFilter(lost_window_watch_.get());
    // Events may come from any thread; they hop onto the main thread through the event loop.
    sink_ = std::make_shared<QtEventSink>(this,
                                          [this](const QString& name, const Json& payload) { broadcast(name, payload); });
    shortcuts_ = std::make_unique<GlobalShortcuts>(make_shortcut_grabber([this](const Accelerator& pressed) {
        if (auto text = shortcuts_->registered_text(pressed)) broadcast(QStringLiteral("shortcut:pressed"), Json{{"accelerator", *text}});
    }));
    register_shell_operations();
}

QtShell::~QtShell() {
    // Other threads (the bridge's) may still emit: from here on nothing reaches this shell.
    sink_->detach();
    close_windows();
}

void QtShell::close_windows() {
    updater_.reset();
    // Pages must go before their profile.
    for (auto& [label, view] : windows_) delete view.data();
    windows_.clear();
    delete profile_;
    profile_ = nullptr;
}

void QtShell::register_shell_operations() {
    shell_ops_.add("app.getVersion", [this](const Json&) { return CommandResult::success(config_.version); });
    shell_ops_.add("updater.check", [this](const Json&) {
        if (!updater_) return CommandResult::failure("the updater is not running");
        if (auto error = updater_->start_check()) return CommandResult::failure(*error);
        return CommandResult::success();
    });
    shell_ops_.add("updater.install", [this](const Json&) {
        if (!updater_) return CommandResult::failure("the updater is not running");
        if (auto error = updater_->start_install()) return CommandResult::failure(*error);
        return CommandResult::success();
    });
    shell_ops_.add("process.relaunch", [this](const Json&) {
        if (own_executable_.empty() || !QFileInfo(QString::fromStdString(own_executable_.string())).isExecutable())
            return CommandResult::failure("relaunch: the program's file " + own_executable_.string() + " cannot be started");
        // The reply goes out first; the new copy starts once this one has let go of its data folder.
        relaunch_ = true;
        QTimer::singleShot(0, app_.get(), &QCoreApplication::quit);
        return CommandResult::success();
    });
    shell_ops_.add("event.emit", [this](const Json& a) {
        std::string event = args::string(a, "event");
        Json payload = a.is_object() && a.contains("payload") ? a["payload"] : Json(nullptr);
        broadcast(QString::fromStdString(event), payload);
        return CommandResult::success();
    });
    shell_ops_.add("clipboard.writeText", [](const Json& a) {
        QGuiApplication::clipboard()->setText(QString::fromStdString(args::string(a, "text")), QClipboard::Clipboard);
        return CommandResult::success();
    });
    shell_ops_.add("window.create", [this](const Json& a) {
        std::string label = args::string(a, "label");
        auto parsed = parse_window_options(label, a.is_object() && a.contains("options") ? a["options"] : Json(nullptr));
        if (auto* error = std::get_if<std::string>(&parsed)) return CommandResult::failure(*error);
        if (auto error = create_window(std::get<WindowOptions>(parsed))) return CommandResult::failure(*error);
        return CommandResult::success();
    });
    shell_ops_.add("window.exists", [this](const Json& a) {
        return CommandResult::success(find(args::string(a, "label")) != nullptr);
    });
    shell_ops_.add("shortcut.register", [this](const Json& a) {
        if (auto error = shortcuts_->add(args::string(a, "accelerator"))) return CommandResult::failure(*error);
        return CommandResult::success();
    });
    shell_ops_.add("shortcut.unregister", [this](const Json& a) {
        if (auto error = shortcuts_->remove(args::string(a, "accelerator"))) return CommandResult::failure(*error);
        return CommandResult::success();
    });
    shell_ops_.add("shortcut.isRegistered", [this](const Json& a) {
        auto answer = shortcuts_->contains(args::string(a, "accelerator"));
        if (auto* error = std::get_if<std::string>(&answer)) return CommandResult::failure(*error);
        return CommandResult::success(std::get<bool>(answer));
    });
    auto with_window = [this](const char* name, std::function<CommandResult(HostView&, const Json&)> op) {
        shell_ops_.add(name, [this, op = std::move(op)](const Json& a) {
            std::string label = args::string(a, "label");
            HostView* view = find(label);
            if (!view) return CommandResult::failure("window not found: " + label);
            return op(*view, a);
        });
    };
    with_window("window.close", [](HostView& v, const Json&) {
        v.close();
        return CommandResult::success();
    });
    with_window("window.setTitle", [](HostView& v, const Json& a) {
        v.setWindowTitle(QString::fromStdString(args::string(a, "title")));
        return CommandResult::success();
    });
    with_window("window.setSize", [](HostView& v, const Json& a) {
        double w = args::number(a, "width"), h = args::number(a, "height");
        if (!(w >= 1 && h >= 1 && w < 1e5 && h < 1e5)) return CommandResult::failure("set size: invalid size");
        v.resize(static_cast<int>(w), static_cast<int>(h));
        return CommandResult::success();
    });
    with_window("window.setIgnoreCursorEvents", [](HostView& v, const Json& a) {
        bool ignore = args::boolean(a, "ignore");
        // QWindow::setFlag works at run time under a window manager; re-setting widget flags does not.
        if (QWindow* w = v.windowHandle()) w->setFlag(Qt::WindowTransparentForInput, ignore);
        return CommandResult::success();
    });
    with_window("window.startDragging", [](HostView& v, const Json&) {
        QWindow* w = v.windowHandle();
        if (!w || !w->startSystemMove()) return CommandResult::failure("start dragging: not supported by the window system");
        return CommandResult::success();
    });
}

HostView* QtShell::find(const std::string& label) const {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.data();
}

void QtShell::broadcast(const QString& name, const Json& payload) {
    const QString text = QString::fromStdString(payload.dump());
    for (auto& [label, view] : windows_) {
        if (!view) continue;
        if (auto* channel = view->hostPage()->findChild<HostChannel*>()) emit channel->hostEvent(name, text);
    }
}

std::optional<std::string> QtShell::create_window(const WindowOptions& options) {
    if (find(options.label)) return "a window with label `" + options.label + "` already exists";
    auto* page = new HostPage(profile_, HostPage::Kind::App, *this, nullptr);

    std::string key = common::random_hex(kPageKeyBytes);
    auto* channel = new QWebChannel(page);
    auto* host = new HostChannel(page, key, commands_, &shell_ops_, page);
    channel->registerObject(QStringLiteral("zefraHost"), host);
    page->setWebChannel(channel);

    QString api = read_resource(QStringLiteral(":/zefra/host_api.js"));
    api.replace(QLatin1String("__ZEFRA_PAGE_KEY__"), QString::fromStdString(key));
    api.replace(QLatin1String("__ZEFRA_WINDOW_LABEL__"), QString::fromStdString(options.label));
    QWebEngineScript script;
    script.setName(QStringLiteral("zefra-host"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(read_resource(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + "\n" + api);
    page->scripts().insert(script);

    auto* view = new HostView(options, page);
    windows_[options.label] = view;
    connect(view, &HostView::closing, this, [this](HostView* v) {
        const std::string& label = v->label();
        if (label == "main") main_window_closing();
        windows_.erase(label);
    });
    QString path = QString::fromStdString(options.url);
    while (path.startsWith('/')) path.remove(0, 1);
    view->load(QUrl(QString("%1://%2/%3").arg(kAssetScheme, kAssetHost, path)));
    if (options.visible) view->show();
    return std::nullopt;
}

HostPage* QtShell::create_popup() {
    auto* page = new HostPage(profile_, HostPage::Kind::Popup, *this, nullptr);
    WindowOptions o;
    o.label = "popup-" + std::to_string(++popup_count_);
    o.width = 520;
    o.height = 640;
    auto* view = new HostView(o, page);
    connect(page, &QWebEnginePage::windowCloseRequested, view, &QWidget::close);
    connect(page, &QWebEnginePage::geometryChangeRequested, view, [view](const QRect& geometry) {
        if (geometry.width() > 0 && geometry.height() > 0) view->resize(geometry.size());
        if (geometry.x() != 0 || geometry.y() != 0) view->move(geometry.topLeft());
    });
    connect(page, &QWebEnginePage::titleChanged, view, &QWidget::setWindowTitle);
    view->show();
    return page;
}

void QtShell::main_window_closing() {
    broadcast(QStringLiteral("window:close-requested"), Json{{"label", "main"}});
    // The overlay and any popups go with the main window; the loop then ends.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<HostView*>(w); v && v->label() != "main") v->close();
}

void QtShell::show_main_window() {
    HostView* view = find("main");
    if (!view) return;
    view->setWindowState((view->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    view->show();
    view->raise();
    view->activateWindow();
}

std::optional<std::string> QtShell::run(const AppConfig& config, const assets::AssetTable& assets) {
    config_ = config;
    QApplication::setApplicationVersion(QString::fromStdString(config.version));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/zefra/icon-32.png")));

    const QString data = web_data_folder();
    if (!QDir().mkpath(data)) return "cannot create the web view data folder " + data.toStdString();
    // Two copies on one data folder would not share web storage: a later start hands over.
    auto claim = QtSingleInstance::claim(data, [this] { show_main_window(); });
    if (std::holds_alternative<QtSingleInstance::HandedOver>(claim)) return std::nullopt;
    if (auto* error = std::get_if<std::string>(&claim)) return *error;
    instance_ = std::move(std::get<std::unique_ptr<QtSingleInstance>>(claim));

    profile_ = new QWebEngineProfile(QString::fromLatin1(kAppIdentifier));
    profile_->setPersistentStoragePath(data);
    profile_->setCachePath(data + "/cache");
    profile_->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    profile_->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    scheme_ = new AssetSchemeHandler(assets, config.content_security_policy, profile_);
    profile_->installUrlSchemeHandler(kAssetScheme, scheme_);

    updater::UpdaterSettings update_settings;
    update_settings.endpoint = config.update_endpoint;
    update_settings.public_key = config.update_public_key;
    update_settings.running_version = config.version;
    update_settings.target = own_executable_;
    for (const auto& warning : updater::apply_environment(update_settings, [](const char* n) { return std::getenv(n); }))
        std::fprintf(stderr, "[updater] %s\n", warning.c_str());
    updater_ = std::make_unique<updater::QtUpdater>(
        std::move(update_settings), [this](const QString& name, const Json& payload) { broadcast(name, payload); });

    if (auto error = create_window(config.main_window)) return *error;
    if (startup_hook_) startup_hook_(*this);
    app_->exec();
    if (relaunch_) return relaunch();
    return std::nullopt;
}

std::optional<std::string> QtShell::relaunch() {
    // Web storage reaches the disk and the single-instance lock goes before the new copy looks.
    close_windows();
    instance_.reset();
    const QString program = QString::fromStdString(own_executable_.string());
    if (!QProcess::startDetached(program, {})) return "relaunch: cannot start " + own_executable_.string();
    return std::nullopt;
}

std::unique_ptr<Shell> create_shell(int& argc, char** argv) { return std::make_unique<QtShell>(argc, argv); }

}  // namespace zefra
