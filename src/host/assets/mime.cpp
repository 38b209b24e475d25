/*
 * Works out the MIME type of an asset from its first bytes and, when these say nothing, from the
 * extension of its path. mime_type joins the two: sniff_mime tests container formats, then the
 * signature table, then a bare MPEG audio frame, and its empty result hands over to
 * mime_from_extension, which has an answer for every path. The functions share just a constant
 * table and keep no state between calls.
 */
#include "assets/mime.h"

#include <algorithm>
#include <array>

namespace zefra::assets {
namespace {

// The size test must come first: substr throws when at lies past the end, so short or empty
// content gives false instead.
bool starts_with_at(std::string_view s, size_t at, std::string_view prefix) {
    return s.size() >= at + prefix.size() && s.substr(at, prefix.size()) == prefix;
}

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Looks for the dot after the last slash, so "/v1.2/readme" has no extension. The result is a view
// into path and lives no longer than its text.
std::string_view extension_of(std::string_view path) {
    size_t slash = path.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos) return {};
    return name.substr(dot + 1);
}

struct Signature {
    size_t offset;
    std::string_view magic;
    const char* mime;
};

using namespace std::string_view_literals;

// The sv suffix keeps zero bytes that a plain C string would end at: the icon entry is four bytes
// long. The first matching entry wins.
const std::array kSignatures = {
    Signature{0, "\x89PNG\r\n\x1a\n"sv, "image/png"},
    Signature{0, "\xFF\xD8\xFF"sv, "image/jpeg"},
    Signature{0, "GIF87a"sv, "image/gif"},
    Signature{0, "GIF89a"sv, "image/gif"},
    Signature{0, "BM"sv, "image/bmp"},
    Signature{0, "\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"},
    Signature{0, "wOFF"sv, "font/woff"},
    Signature{0, "wOF2"sv, "font/woff2"},
    Signature{0, "OTTO"sv, "font/otf"},
    Signature{0, "\x00\x01\x00\x00\x00"sv, "font/ttf"},
    Signature{0, "ID3"sv, "audio/mpeg"},
    Signature{0, "OggS"sv, "audio/ogg"},
    Signature{0, "fLaC"sv, "audio/x-flac"},
    Signature{0, "\x1A\x45\xDF\xA3"sv, "video/webm"},
    Signature{0, "%PDF-"sv, "application/pdf"},
    Signature{0, "\x00asm"sv, "application/wasm"},
};

}  // namespace

std::string sniff_mime(std::string_view c) {
    if (starts_with_at(c, 0, "RIFF") && c.size() >= 12) {
        if (starts_with_at(c, 8, "WAVE")) return "audio/wav";
        if (starts_with_at(c, 8, "WEBP")) return "image/webp";
        if (starts_with_at(c, 8, "AVI ")) return "video/x-msvideo";
    }
    // The first four bytes hold the box size, so the tag sits at offset 4 and the brand at 8.
    // Brands other than the two tested count as MP4 video.
    if (starts_with_at(c, 4, "ftyp")) {
        if (starts_with_at(c, 8, "avif")) return "image/avif";
        if (starts_with_at(c, 8, "M4A ")) return "audio/mp4";
        return "video/mp4";
    }
    for (const auto& s : kSignatures)
        if (starts_with_at(c, s.offset, s.magic)) return s.mime;
    // MPEG audio frame without an ID3 tag: 11 sync bits, layer bits not "reserved".
    if (c.size() >= 2 && static_cast<unsigned char>(c[0]) == 0xFF &&
        (static_cast<unsigned char>(c[1]) & 0xE0) == 0xE0 && (static_cast<unsigned char>(c[1]) & 0x06) != 0)
        return "audio/mpeg";
    return {};
}

std::string mime_from_extension(std::string_view path) {
    std::string_view ext_raw = extension_of(path);
    // A name without a dot and one that ends in a dot both stop here: "readme" and "readme." have
    // an empty extension.
    if (ext_raw.empty()) return "application/octet-stream";
    std::string ext = lower(ext_raw);
    if (ext == "css" || ext == "less" || ext == "sass" || ext == "styl") return "text/css";
    if (ext == "csv") return "text/csv";
    if (ext == "html") return "text/html";
    if (ext == "ico") return "image/vnd.microsoft.icon";
    if (ext == "js" || ext == "mjs") return "text/javascript";
    if (ext == "json") return "application/json";
    if (ext == "jsonld") return "application/ld+json";
    if (ext == "mp4") return "video/mp4";
    if (ext == "rtf") return "application/rtf";
    if (ext == "svg") return "image/svg+xml";
    if (ext == "bin") return "application/octet-stream";
    return "text/html";
}

std::string mime_type(std::string_view path, std::string_view content) {
    // Compared in lower case, so "LOGO.SVG" skips the signatures too.
    if (lower(extension_of(path)) != "svg") {
        std::string sniffed = sniff_mime(content);
        if (!sniffed.empty()) return sniffed;
    }
    return mime_from_extension(path);
}

}  // namespace zefra::assets
