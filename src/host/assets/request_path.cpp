/*
 * Turns the raw path of a request into clean UTF-8 text. normalize_request_path cuts and
 * percent-decodes the bytes, then passes them through utf8_lossy, which copies valid sequences and
 * replaces the rest as sequence_length measures them.
 */
#include "assets/request_path.h"

#include <cstdint>

namespace zefra::assets {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid sequence starting at i, or the length of the maximal subpart to replace
// (negated) when it is ill-formed.
int sequence_length(std::string_view s, size_t i) {
    auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    uint8_t c = b(i);
    if (c < 0x80) return 1;
    int need;
    // These bounds apply to the second byte alone. The lead bytes E0, ED, F0 and F4 narrow them to
    // shut out overlong forms, surrogates and values above U+10FFFF.
    uint8_t lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) need = 1;
    else if (c == 0xE0) { need = 2; lo = 0xA0; }
    else if (c == 0xED) { need = 2; hi = 0x9F; }
    else if (c >= 0xE1 && c <= 0xEF) need = 2;
    else if (c == 0xF0) { need = 3; lo = 0x90; }
    else if (c == 0xF4) { need = 3; hi = 0x8F; }
    else if (c >= 0xF1 && c <= 0xF3) need = 3;
    else return -1;
    for (int k = 1; k <= need; ++k) {
        if (i + k >= s.size()) return -k;
        uint8_t t = b(i + k);
        uint8_t l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        // The offending byte is not counted, so it is read again as a possible start: E2 82 41
        // gives -2, one replacement for two bytes, and then "A".
        if (t < l || t > h) return -k;
    }
    return need + 1;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        int n = sequence_length(bytes, i);
        if (n > 0) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            out.append(kReplacement);
            i += -n;
        }
    }
    return out;
}

std::string normalize_request_path(std::string_view raw) {
    size_t cut = raw.find_first_of("?#");
    std::string_view path = raw.substr(0, cut);
    // Done before decoding, so a final "%2F" survives as "/". The path "/" alone becomes empty.
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    std::string decoded;
    decoded.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        // Needs two more characters after the "%". A short or non-hex escape such as "%4" or "%zz"
        // is copied as it stands. Decoding runs once: "%2541" gives "%41".
        if (path[i] == '%' && i + 2 < path.size()) {
            int h = hex_value(path[i + 1]), l = hex_value(path[i + 2]);
            if (h >= 0 && l >= 0) {
                decoded.push_back(static_cast<char>(h * 16 + l));
                i += 2;
                continue;
            }
        }
        decoded.push_back(path[i]);
    }
    return utf8_lossy(decoded);
}

}  // namespace zefra::assets
