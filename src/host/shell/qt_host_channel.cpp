#include "shell/qt_host_channel.h"

#include <cstdio>

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QWebEnginePage>
#include <sodium.h>

#include "shell/app_config.h"

namespace zefra {

HostChannel::HostChannel(QWebEnginePage* page, std::string key, const Dispatcher* commands,
                         const Dispatcher* shell_ops, QObject* parent)
    : QObject(parent), page_(page), key_(std::move(key)), commands_(commands), shell_ops_(shell_ops) {}

QJsonValue HostChannel::to_qt(const Json& value) {
    // Round trip through text inside an array: QJsonDocument only holds arrays and objects.
    auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(Json::array({value}).dump()));
    return doc.array().at(0);
}

Json HostChannel::from_qt(const QJsonValue& value) {
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return Json::parse(text.constData(), text.constData() + text.size(), nullptr, false).at(0);
}

bool HostChannel::authorised(const QString& key) const {
    if (!page_) return false;
    const QUrl url = page_->url();
    if (url.scheme() != QLatin1String(kAssetScheme) || url.host() != QLatin1String(kAssetHost)) return false;
    QByteArray given = key.toUtf8();
    return static_cast<size_t>(given.size()) == key_.size() &&
           sodium_memcmp(given.constData(), key_.data(), key_.size()) == 0;
}

QJsonObject HostChannel::run(const Dispatcher* dispatcher, const QString& key, const QString& name,
                             const QJsonValue& args) {
    if (!authorised(key)) {
        std::fprintf(stderr, "[host] dropped a call from a page that is not the program's own\n");
        return {};
    }
    CommandResult r = dispatcher ? dispatcher->invoke(name.toStdString(), from_qt(args))
                                 : CommandResult::failure("command " + name.toStdString() + " not found");
    if (r.ok) return QJsonObject{{"ok", true}, {"value", to_qt(r.value)}};
    return QJsonObject{{"ok", false}, {"error", QString::fromStdString(r.error)}};
}

QJsonObject HostChannel::invoke(const QString& key, const QString& command, const QJsonValue& args) {
    return run(commands_, key, command, args);
}

QJsonObject HostChannel::shell(const QString& key, const QString& operation, const QJsonValue& args) {
    return run(shell_ops_, key, operation, args);
}

}  // namespace zefra
