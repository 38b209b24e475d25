#pragma once
#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include "commands/dispatcher.h"

class QWebEnginePage;

namespace zefra {

// The object a page reaches over QWebChannel as "zefraHost". Every call carries the page's
// key and is refused unless it comes from the program's own origin.
class HostChannel : public QObject {
    Q_OBJECT
public:
    HostChannel(QWebEnginePage* page, std::string key, const Dispatcher* commands, const Dispatcher* shell_ops,
                QObject* parent);

public slots:
    // Arguments and results travel as JSON text: Qt's own JSON types would reorder object keys
    // and lose some values on the way (QJsonValue results arrive as []).
    QJsonObject invoke(const QString& key, const QString& command, const QString& args_json);
    QJsonObject shell(const QString& key, const QString& operation, const QString& args_json);

signals:
    void hostEvent(const QString& name, const QString& payload_json);

private:
    bool authorised(const QString& key) const;
    QJsonObject run(const Dispatcher* dispatcher, const QString& key, const QString& name, const QString& args_json);

    QPointer<QWebEnginePage> page_;
    std::string key_;
    const Dispatcher* commands_;
    const Dispatcher* shell_ops_;
};

}  // namespace zefra
