#include "shell/app_config.h"

#ifndef ZEFRA_UPDATE_PUBLIC_KEY
#error "ZEFRA_UPDATE_PUBLIC_KEY must be defined by the build"
#endif

#ifndef ZEFRA_VERSION
#error "ZEFRA_VERSION must be defined by the build"
#endif

namespace zefra {

AppConfig make_app_config(const std::vector<std::string>& inline_script_hashes) {
    AppConfig c;
    c.version = ZEFRA_VERSION;
    c.main_window.label = "main";
    c.main_window.url = "index.html";
    c.main_window.title = kProductName;
    c.main_window.width = 1280;
    c.main_window.height = 800;
    c.main_window.min_width = 900;
    c.main_window.min_height = 600;
    c.content_security_policy = assets::build_policy(
        {ZEFRA_API_BASE_URL, ZEFRA_PLUGIN_HOST_ORIGIN, std::string(kAssetScheme) + ":", inline_script_hashes});
    c.update_endpoint = std::string(ZEFRA_API_BASE_URL) + "/api/updates/latest";
    c.update_public_key = ZEFRA_UPDATE_PUBLIC_KEY;
    return c;
}

}  // namespace zefra
