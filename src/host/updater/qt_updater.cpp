#include "updater/qt_updater.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadPool>
#include <QUrl>

#include <cstdio>
#include <utility>
#include <variant>

#include "updater/build_arch.h"
#include "updater/file_swap.h"
#include "updater/linux_package.h"
#include "updater/minisign.h"

namespace zefra::updater {
namespace {

using Json = common::OrderedJson;

constexpr qint64 kMaxRecordBytes = 1 << 20;
constexpr std::size_t kHeadBytes = 64;

std::string text(const QString& s) { return s.toStdString(); }

Json optional_text(const std::string& s) { return s.empty() ? Json(nullptr) : Json(s); }

long long seconds(std::chrono::milliseconds ms) { return static_cast<long long>((ms.count() + 999) / 1000); }

}  // namespace

// A package on its way in: written to the staged file and hashed as it arrives.
struct QtUpdater::Download {
    StagedFile file;
    SignatureCheck check;
    std::string head;  // first bytes, to tell what the package is
    std::uint64_t received = 0;
};

QtUpdater::QtUpdater(UpdaterSettings settings, Emit report, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), report_(std::move(report)) {
    connect_timer_.setSingleShot(true);
    deadline_.setSingleShot(true);
    // Every redirect is checked against the address rules before it is followed.
    network_.setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    // What an interrupted install left goes at the next start.
    if (!settings_.target.empty()) remove_leftovers(settings_.target);
}

QtUpdater::~QtUpdater() {
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
}

QNetworkReply* QtUpdater::get(const std::string& url, const char* what) {
    QNetworkRequest request{QUrl(QString::fromStdString(url))};
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("User-Agent", QByteArray("ZefraDoZA/") + settings_.running_version.c_str());
    QNetworkReply* reply = network_.get(request);
    reply_ = reply;
    const std::string host = text(QUrl(QString::fromStdString(url)).host());
    connect(reply, &QNetworkReply::redirected, this, [this, reply, what](const QUrl& to) {
        if (auto error = check_url(text(to.toString()))) {
            fail(std::string("update ") + what + ": refused a redirect to " + text(to.toString()) + ": " + *error);
            return;
        }
        emit reply->redirectAllowed();
    });
    connect(reply, &QNetworkReply::requestSent, &connect_timer_, &QTimer::stop);
    connect(reply, &QNetworkReply::metaDataChanged, &connect_timer_, &QTimer::stop);
    connect_timer_.disconnect(this);
    connect(&connect_timer_, &QTimer::timeout, this, [this, what, host] {
        fail(std::string("update ") + what + ": no connection to " + host + " within " +
             std::to_string(seconds(settings_.connect_timeout)) + " s");
    });
    connect_timer_.start(settings_.connect_timeout);
    return reply;
}

std::optional<std::string> QtUpdater::start_check() {
    if (busy_) return "an update check or install is already running";
    std::string url = expand_endpoint(settings_.endpoint, settings_.running_version, "linux", kBuildArch.name);
    if (auto error = check_url(url)) return "update check: " + *error;
    busy_ = true;
    release_.reset();
    QNetworkReply* reply = get(url, "check");
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply->bytesAvailable() > kMaxRecordBytes) fail("update check: the release record is larger than 1 MB");
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { check_finished(reply); });
    deadline_.disconnect(this);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        fail("update check: no answer within " + std::to_string(seconds(settings_.check_timeout)) + " s");
    });
    deadline_.start(settings_.check_timeout);
    return std::nullopt;
}

void QtUpdater::check_finished(QNetworkReply* reply) {
    const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!code.isValid()) return fail("update check: " + text(reply->errorString()));
    const QByteArray body = reply->readAll();
    reset();
    if (code.toInt() == 204) return status("UPTODATE");
    if (code.toInt() != 200) return fail("update check: the service answered HTTP " + std::to_string(code.toInt()));

    auto parsed = parse_release(std::string_view(body.constData(), static_cast<std::size_t>(body.size())), linux_platform_key());
    if (auto* error = std::get_if<std::string>(&parsed)) return fail(*error);
    auto& release = std::get<Release>(parsed);
    auto newer = is_newer(release.version, settings_.running_version);
    if (auto* error = std::get_if<std::string>(&newer)) return fail(*error);
    if (!std::get<bool>(newer)) return status("UPTODATE");
    release_ = release;
    report_(QStringLiteral("updater:available"),
          Json{{"version", release.version}, {"date", optional_text(release.pub_date)}, {"body", optional_text(release.notes)}});
}

std::optional<std::string> QtUpdater::start_install() {
    if (busy_) return "an update check or install is already running";
    if (!release_) return "no update to install: the last check found none";
    if (settings_.target.empty()) return "cannot tell which file this program was started from";
    // A packaged program is updated by the system; nothing is downloaded.
    if (auto error = check_replaceable(settings_.target)) return *error;
    if (auto error = check_url(release_->url)) return "update download: " + *error;

    auto key = parse_public_key(settings_.public_key);
    if (auto* error = std::get_if<std::string>(&key)) return *error;
    auto signature = parse_signature(release_->signature);
    if (auto* error = std::get_if<std::string>(&signature)) return *error;
    auto staged = StagedFile::create(settings_.target);
    if (auto* error = std::get_if<std::string>(&staged)) return *error;

    download_ = std::make_unique<Download>(Download{std::move(std::get<StagedFile>(staged)),
                                                    SignatureCheck(std::get<PublicKey>(key), std::get<Signature>(signature)), {}, 0});
    busy_ = true;
    status("PENDING");
    QNetworkReply* reply = get(release_->url, "download");
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toULongLong() > settings_.max_package_bytes)
            fail("update download: the package is larger than " + std::to_string(settings_.max_package_bytes) + " bytes");
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { received(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { install_finished(reply); });
    deadline_.disconnect(this);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        fail("update download: no data for " + std::to_string(seconds(settings_.stall_timeout)) + " s");
    });
    deadline_.start(settings_.stall_timeout);
    return std::nullopt;
}

void QtUpdater::received(QNetworkReply* reply) {
    const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (code.isValid() && code.toInt() != 200) return;  // the body of an error page; finished() reports it
    const QByteArray piece = reply->readAll();
    if (piece.isEmpty() || !download_) return;
    deadline_.start(settings_.stall_timeout);
    Download& d = *download_;
    d.received += static_cast<std::uint64_t>(piece.size());
    if (d.received > settings_.max_package_bytes)
        return fail("update download: the package is larger than " + std::to_string(settings_.max_package_bytes) + " bytes");
    const auto* bytes = reinterpret_cast<const unsigned char*>(piece.constData());
    const auto size = static_cast<std::size_t>(piece.size());
    d.check.update(bytes, size);
    if (d.head.size() < kHeadBytes) d.head.append(piece.constData(), std::min(size, kHeadBytes - d.head.size()));
    if (auto error = d.file.write(bytes, size)) return fail(*error);
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    report_(QStringLiteral("updater:progress"),
          Json{{"chunkLength", size}, {"contentLength", length.isValid() ? Json(length.toULongLong()) : Json(nullptr)}});
}

void QtUpdater::install_finished(QNetworkReply* reply) {
    const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->error() != QNetworkReply::NoError || !code.isValid() || code.toInt() != 200) {
        if (code.isValid() && code.toInt() != 200)
            return fail("update download: the server answered HTTP " + std::to_string(code.toInt()));
        return fail("update download: " + text(reply->errorString()));
    }
    received(reply);  // what arrived with the last signal
    if (!download_) return;
    std::shared_ptr<Download> job(download_.release());
    const std::string version = release_->version;
    reset();
    busy_ = true;  // until the worker is done

    // Back on the main thread for every report; the updater may be gone by then.
    QPointer<QtUpdater> self(this);
    auto on_main = [self](std::function<void(QtUpdater&)> report) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, report = std::move(report)] {
                if (self) report(*self);
            },
            Qt::QueuedConnection);
    };
    QThreadPool::globalInstance()->start([job, version, on_main] {
        std::optional<std::string> error = job->check.finish();
        if (!error) error = check_trusted_comment(job->check.trusted_comment(), version, linux_platform_key());
        if (!error) {
            on_main([](QtUpdater& u) { u.status("DOWNLOADED"); });
            error = check_linux_package(job->head);
        }
        if (!error) error = job->file.commit();
        on_main([error](QtUpdater& u) {
            u.busy_ = false;
            if (error) return u.fail(*error);
            u.release_.reset();
            u.status("DONE");
        });
    });
}

void QtUpdater::status(const char* name) { report_(QStringLiteral("updater:status"), Json{{"status", name}}); }

void QtUpdater::fail(const std::string& error) {
    reset();
    std::fprintf(stderr, "[updater] %s\n", error.c_str());
    report_(QStringLiteral("updater:status"), Json{{"status", "ERROR"}, {"error", error}});
}

void QtUpdater::reset() {
    connect_timer_.stop();
    deadline_.stop();
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
    reply_ = nullptr;
    download_.reset();  // removes the staged file
    busy_ = false;
}

}  // namespace zefra::updater
