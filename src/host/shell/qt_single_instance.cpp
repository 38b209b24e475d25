#include "shell/qt_single_instance.h"

#include <utility>

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include "shell/app_config.h"
#include "shell/single_instance.h"

namespace zefra {
namespace {

// How long a later start keeps trying to reach a running copy (it may be starting or ending).
constexpr int kHandOverMs = 10000;
constexpr int kStepMs = 1000;
constexpr int kRetryMs = 100;
// A request is one short line; anything longer is not one.
constexpr qint64 kMaxRequest = 64;

QByteArray bytes(std::string_view text) { return {text.data(), static_cast<qsizetype>(text.size())}; }

// Asks the running copy to show its main window; true once it says it did.
bool ask_running_copy(const QString& socket_path, const QDeadlineTimer& deadline) {
    QLocalSocket socket;
    socket.connectToServer(socket_path);
    if (!socket.waitForConnected(kStepMs)) return false;
    socket.write(bytes(kActivateRequest));
    if (!socket.waitForBytesWritten(kStepMs)) return false;
    QByteArray reply;
    while (!reply.contains('\n') && reply.size() < kMaxRequest) {
        const auto left = static_cast<int>(deadline.remainingTime());
        if (left <= 0 || !socket.waitForReadyRead(left)) break;
        reply += socket.readAll();
    }
    return reply == bytes(kActivateAnswer);
}

}  // namespace

QtSingleInstance::Claim QtSingleInstance::claim(const QString& data_folder, std::function<void()> show_main_window) {
    // The runtime folder is the user's own; the name tells data folders apart.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty() || !QDir().mkpath(runtime)) return std::string("no runtime folder for the instance socket");
    const QString canonical = QDir(data_folder).canonicalPath();
    const std::string folder = (canonical.isEmpty() ? data_folder : canonical).toStdString();
    const QString socket_path = runtime + "/" + QString::fromStdString(instance_socket_name(kAppIdentifier, folder));

    auto lock = std::make_unique<QLockFile>(socket_path + ".lock");
    lock->setStaleLockTime(0);  // only a lock whose process is gone is stale, never an old one
    const QDeadlineTimer deadline(kHandOverMs);
    for (;;) {
        if (lock->tryLock(0)) {
            std::unique_ptr<QtSingleInstance> instance(
                new QtSingleInstance(std::move(lock), std::move(show_main_window)));
            if (std::string error = instance->listen(socket_path); !error.empty()) return error;
            return instance;
        }
        if (lock->error() != QLockFile::LockFailedError)
            return "cannot take the instance lock " + (socket_path + ".lock").toStdString();
        if (ask_running_copy(socket_path, deadline)) return HandedOver{};
        if (deadline.hasExpired())
            return "another copy of the program runs on " + data_folder.toStdString() + " and does not answer";
        QThread::msleep(kRetryMs);
    }
}

QtSingleInstance::QtSingleInstance(std::unique_ptr<QLockFile> lock, std::function<void()> show_main_window)
    : lock_(std::move(lock)), show_main_window_(std::move(show_main_window)) {}

QtSingleInstance::~QtSingleInstance() { server_.close(); }

std::string QtSingleInstance::listen(const QString& socket_path) {
    // With the lock held, a socket file left there is a crashed copy's.
    QLocalServer::removeServer(socket_path);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(socket_path))
        return "instance socket " + socket_path.toStdString() + ": " + server_.errorString().toStdString();
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { answer(socket); });
        }
    });
    return {};
}

void QtSingleInstance::answer(QLocalSocket* socket) {
    if (socket->bytesAvailable() > kMaxRequest) {
        socket->abort();
        return;
    }
    if (!socket->canReadLine()) return;  // the rest is still on its way
    if (socket->readLine(kMaxRequest + 1) != bytes(kActivateRequest)) {
        socket->abort();
        return;
    }
    show_main_window_();
    socket->write(bytes(kActivateAnswer));
    socket->disconnectFromServer();
}

}  // namespace zefra
