#pragma once
// The updater on Qt Network: the check against the release endpoint and the install that
// downloads, verifies and swaps the executable. Runs on the main thread; only the final
// verification and the swap, which may take seconds on a large file, go to a worker thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "common/json.h"
#include "updater/release.h"
#include "updater/updater_settings.h"

class QNetworkReply;

namespace zefra::updater {

class QtUpdater final : public QObject {
public:
    // Reports "updater:available", "updater:status" and "updater:progress" to the windows.
    using Emit = std::function<void(const QString& event, const common::OrderedJson& payload)>;

    QtUpdater(UpdaterSettings settings, Emit report, QObject* parent = nullptr);
    ~QtUpdater() override;

    // Both answer at once; the outcome comes as events. An error here means nothing was started.
    std::optional<std::string> start_check();
    std::optional<std::string> start_install();

private:
    struct Download;

    QNetworkReply* get(const std::string& url, const char* what);
    void check_finished(QNetworkReply* reply);
    void install_finished(QNetworkReply* reply);
    void received(QNetworkReply* reply);
    void fail(const std::string& error);
    void status(const char* name);
    void reset();

    UpdaterSettings settings_;
    Emit report_;
    QNetworkAccessManager network_;
    QPointer<QNetworkReply> reply_;
    QTimer connect_timer_;
    QTimer deadline_;  // the whole check; the time without a byte during a download
    std::optional<Release> release_;
    std::unique_ptr<Download> download_;
    bool busy_ = false;
};

}  // namespace zefra::updater
