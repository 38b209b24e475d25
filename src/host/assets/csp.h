#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zefra::assets {

struct CspSettings {
    std::string service_origin;      // apiBaseUrl, e.g. "https://api.example" or "http://127.0.0.1:8787"
    std::string plugin_host_origin;  // where plugin pages are framed from
    std::string asset_scheme;        // the host's own asset scheme, e.g. "zefra:"
    std::vector<std::string> inline_script_hashes;  // "sha256-…" of inline scripts in packed HTML
};

// The policy text, directives in a fixed order separated by "; ". Kept independent of how it is
// delivered (a response header where the shell can send one, a meta element where it cannot).
std::string build_policy(const CspSettings& settings);

// The service's WebSocket origin: same host and port, "ws"/"wss" for "http"/"https".
std::string websocket_origin(std::string_view http_origin);

// Inserts <meta http-equiv="Content-Security-Policy"> as the first child of <head> (or at the
// top of the document when there is no head element).
std::string insert_policy_meta(std::string_view html, std::string_view policy);

}  // namespace zefra::assets
