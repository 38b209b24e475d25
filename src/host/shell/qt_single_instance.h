#pragma once
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

namespace zefra {

// One running copy per user and data folder (see single_instance.h). The first copy holds a lock
// file and listens on a local socket, both in the user's runtime folder; a later start hands over
// to it. A lock or a socket left by a copy that crashed does not stand in the way.
class QtSingleInstance final : public QObject {
public:
    // A later start handed over: the running copy has shown its main window.
    struct HandedOver {};
    using Claim = std::variant<std::unique_ptr<QtSingleInstance>, HandedOver, std::string>;

    // On the main thread before any window. The first copy on `data_folder` gets the instance,
    // which calls `show_main_window` on the main thread whenever a later start asks; a later
    // start gets HandedOver; a failure gets its description.
    static Claim claim(const QString& data_folder, std::function<void()> show_main_window);

    ~QtSingleInstance() override;

private:
    QtSingleInstance(std::unique_ptr<QLockFile> lock, std::function<void()> show_main_window);
    std::string listen(const QString& socket_path);
    void answer(QLocalSocket* socket);

    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
    std::function<void()> show_main_window_;
};

}  // namespace zefra
