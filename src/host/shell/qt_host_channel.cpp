#include "shell/qt_host_channel.h"

#include <cstddef>
#include <cstdio>
#include <string_view>

#include <QUrl>
#include <QWebEnginePage>

#include "common/secret.h"
#include "shell/app_config.h"

namespace zefra {

HostChannel::HostChannel(QWebEnginePage* page, std::string key, const Dispatcher* commands,
                         const Dispatcher* shell_ops, QObject* parent)
    : QObject(parent), page_(page), key_(std::move(key)), commands_(commands), shell_ops_(shell_ops) {}

bool HostChannel::authorised(const QString& key) const {
    if (!page_) return false;
    const QUrl url = page_->url();
    if (url.scheme() != QLatin1String(kAssetScheme) || url.host() != QLatin1String(kAssetHost)) return false;
    const QByteArray given = key.toUtf8();
    return common::constant_time_equal(std::string_view(given.constData(), static_cast<std::size_t>(given.size())), key_);
}

QJsonObject HostChannel::run(const Dispatcher* dispatcher, const QString& key, const QString& name,
                             const QString& args_json) {
    if (!authorised(key)) {
        std::fprintf(stderr, "[host] dropped a call from a page that is not the program's own\n");
        return {};
    }
    const QByteArray text = args_json.toUtf8();
    Json args = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    CommandResult r = args.is_discarded() ? CommandResult::failure("invalid args for command `" + name.toStdString() + "`: not JSON")
                      : dispatcher       ? dispatcher->invoke(name.toStdString(), args)
                                         : CommandResult::failure("command " + name.toStdString() + " not found");
    if (r.ok) return QJsonObject{{"ok", true}, {"json", QString::fromStdString(r.value.dump())}};
    return QJsonObject{{"ok", false}, {"error", QString::fromStdString(r.error)}};
}

QJsonObject HostChannel::invoke(const QString& key, const QString& command, const QString& args_json) {
    return run(commands_, key, command, args_json);
}

QJsonObject HostChannel::shell(const QString& key, const QString& operation, const QString& args_json) {
    return run(shell_ops_, key, operation, args_json);
}

}  // namespace zefra
