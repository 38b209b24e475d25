#pragma once
#include <QWebEngineUrlSchemeHandler>

#include "assets/asset_handler.h"

namespace zefra {

// Serves the packed interface on zefra://app/. Qt 6.4 cannot send response headers, so the
// policy of an HTML document goes into a meta element at the top of its head.
class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    AssetSchemeHandler(const assets::AssetTable& table, std::string policy, QObject* parent = nullptr);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    assets::AssetHandler handler_;
};

}  // namespace zefra
