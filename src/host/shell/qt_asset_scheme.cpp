#include "shell/qt_asset_scheme.h"

#include <cstdio>

#include <QBuffer>
#include <QUrl>
#include <QWebEngineUrlRequestJob>

#include "assets/csp.h"
#include "shell/app_config.h"

namespace zefra {

AssetSchemeHandler::AssetSchemeHandler(const assets::AssetTable& table, std::string policy, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent),
      handler_(table, std::move(policy), [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }) {}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    if (url.host() != QLatin1String(kAssetHost)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    const QByteArray raw = url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded).toUtf8();
    auto result = handler_.handle(std::string_view(raw.constData(), raw.size()));
    if (auto* error = std::get_if<assets::AssetError>(&result)) {
        std::fprintf(stderr, "%s\n", error->message.c_str());
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto& response = std::get<assets::AssetResponse>(result);
    std::string body = response.content_security_policy
                           ? assets::insert_policy_meta(response.body, *response.content_security_policy)
                           : std::move(response.body);
    auto* buffer = new QBuffer(job);
    buffer->setData(QByteArray(body.data(), static_cast<qsizetype>(body.size())));
    job->reply(QByteArray::fromStdString(response.mime), buffer);
}

}  // namespace zefra
