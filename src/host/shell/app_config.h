#pragma once
#include <string>
#include <vector>

#include "assets/csp.h"
#include "shell/window_options.h"

namespace zefra {

inline constexpr const char* kProductName = "Zefra DoZA";
inline constexpr const char* kAppIdentifier = "zud.izavadeza.voz";
inline constexpr const char* kDescription = "Zefra DoZA \u2014 Voice comms with whisper between rooms";
inline constexpr const char* kPublisher = "Izavadeza";
inline constexpr const char* kAssetScheme = "zefra";
inline constexpr const char* kAssetHost = "app";

struct AppConfig {
    std::string product_name = kProductName;
    std::string version;
    std::string identifier = kAppIdentifier;
    WindowOptions main_window;
    std::string content_security_policy;
    std::string update_endpoint;    // the service origin + "/api/updates/latest"
    std::string update_public_key;  // Base64 of the minisign public-key file
};

// The fixed configuration: version and origins come from the build settings.
AppConfig make_app_config(const std::vector<std::string>& inline_script_hashes);

}  // namespace zefra
