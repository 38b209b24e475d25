#include "assets/csp.h"

#include <algorithm>
#include <cctype>

namespace zefra::assets {

std::string websocket_origin(std::string_view http_origin) {
    if (http_origin.starts_with("https://")) return "wss://" + std::string(http_origin.substr(8));
    if (http_origin.starts_with("http://")) return "ws://" + std::string(http_origin.substr(7));
    return std::string(http_origin);
}

std::string build_policy(const CspSettings& s) {
    std::string script_src = "'self' 'wasm-unsafe-eval' blob:";
    for (const auto& hash : s.inline_script_hashes) script_src += " '" + hash + "'";
    const std::string directives[][2] = {
        {"default-src", "'self' " + s.asset_scheme + " ipc:"},
        {"script-src", script_src},
        {"worker-src", "'self' blob:"},
        {"style-src", "'self' 'unsafe-inline'"},
        // The service serves people's and channels' pictures from its own origin (plain http on loopback).
        {"img-src", "'self' data: blob: https: " + s.service_origin},
        {"font-src", "'self' data:"},
        {"media-src", "'self' blob: mediastream: data:"},
        {"connect-src", "'self' " + s.asset_scheme + " ipc: " + s.service_origin + " " +
                            websocket_origin(s.service_origin) + " http://localhost:1420 ws://localhost:1420"},
        {"frame-src", s.plugin_host_origin + " http://localhost:* http://127.0.0.1:*"},
        {"frame-ancestors", "'none'"},
        {"object-src", "'none'"},
        {"base-uri", "'self'"},
    };
    std::string policy;
    for (const auto& d : directives) {
        if (!policy.empty()) policy += "; ";
        policy += d[0] + " " + d[1];
    }
    return policy;
}

namespace {

std::string html_attribute_escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// Position just after the opening <head ...> tag, or npos.
size_t after_head_tag(std::string_view html) {
    std::string lower(html);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    size_t pos = 0;
    while ((pos = lower.find("<head", pos)) != std::string::npos) {
        char next = pos + 5 < lower.size() ? lower[pos + 5] : '\0';
        if (next == '>' || std::isspace(static_cast<unsigned char>(next)) || next == '/') {
            size_t end = lower.find('>', pos);
            return end == std::string::npos ? std::string::npos : end + 1;
        }
        pos += 5;  // "<header" and the like
    }
    return std::string::npos;
}

}  // namespace

std::string insert_policy_meta(std::string_view html, std::string_view policy) {
    std::string meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" + html_attribute_escape(policy) + "\">";
    size_t at = after_head_tag(html);
    if (at == std::string::npos) {
        // No head: keep a leading doctype first so the document stays in standards mode.
        size_t doctype_end = 0;
        std::string_view trimmed = html;
        if (trimmed.size() >= 9) {
            std::string start(trimmed.substr(0, 9));
            std::transform(start.begin(), start.end(), start.begin(), [](unsigned char c) { return std::tolower(c); });
            if (start == "<!doctype") {
                size_t end = html.find('>');
                if (end != std::string_view::npos) doctype_end = end + 1;
            }
        }
        at = doctype_end;
    }
    std::string out;
    out.reserve(html.size() + meta.size());
    out.append(html.substr(0, at)).append(meta).append(html.substr(at));
    return out;
}

}  // namespace zefra::assets
