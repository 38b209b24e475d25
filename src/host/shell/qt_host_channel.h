#pragma once
#include <QJsonObject>
#include <QJsonValue>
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

    static QJsonValue to_qt(const Json& value);
    static Json from_qt(const QJsonValue& value);

public slots:
    QJsonObject invoke(const QString& key, const QString& command, const QJsonValue& args);
    QJsonObject shell(const QString& key, const QString& operation, const QJsonValue& args);

signals:
    void hostEvent(const QString& name, const QJsonObject& envelope);

private:
    bool authorised(const QString& key) const;
    QJsonObject run(const Dispatcher* dispatcher, const QString& key, const QString& name, const QJsonValue& args);

    QPointer<QWebEnginePage> page_;
    std::string key_;
    const Dispatcher* commands_;
    const Dispatcher* shell_ops_;
};

}  // namespace zefra
