#include "assets/asset_handler.h"

#include <algorithm>
#include <map>

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "assets/csp.h"
#include "assets/mime.h"
#include "assets/request_path.h"

namespace zefra::assets {
namespace {

std::string brotli(const std::string& data) {
    size_t size = BrotliEncoderMaxCompressedSize(data.size()) + 64;
    std::string out(size, '\0');
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                                      reinterpret_cast<const uint8_t*>(data.data()), &size,
                                      reinterpret_cast<uint8_t*>(out.data())));
    out.resize(size);
    return out;
}

const std::string kWav = std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16) + std::string(20, '\x01');
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest";

// A small table owning its compressed bytes.
struct Fixture {
    std::map<std::string, std::string> compressed;
    std::vector<StoredAsset> files;
    AssetTable table;

    explicit Fixture(const std::map<std::string, std::string>& raw, const std::map<std::string, std::string>& corrupt = {}) {
        for (auto& [k, v] : raw) compressed[k] = brotli(v);
        for (auto& [k, v] : corrupt) compressed[k] = v;
        for (auto& [k, v] : compressed) files.push_back({k, v});
        table.files = files;
    }
};

const std::map<std::string, std::string> kFiles = {
    {"/index.html", "<!doctype html><html><head><title>app</title></head></html>"},
    {"/sounds/ptt.wav", kWav},
    {"/assets/index-3f2a.js", "export const x = 1;"},
    {"/pdf.worker.min.mjs", "self.onmessage = () => {};"},
    {"/docs/index.html", "<html><head></head>docs</html>"},
    {"/about.html", "<html>about</html>"},
    {"/caf\xC3\xA9.txt", "coffee"},
    {"/icons/logo.svg", kPng},  // content sniffing must not turn an .svg into a picture
    {"/ships/x.png", kPng},
    {"/data.json", "{}"},
};

struct Case {
    const char* request;
    const char* expected_body_of;  // key in kFiles
    const char* mime;
    bool policy;
    int diagnostics;
};

TEST(AssetHandler, ResolvesRequests) {
    const Case cases[] = {
        {"/", "/index.html", "text/html", true, 0},
        {"", "/index.html", "text/html", true, 0},
        {"/index.html?v=3#top", "/index.html", "text/html", true, 0},
        {"/nope/route", "/index.html", "text/html", true, 1},
        {"/sounds/ptt.wav", "/sounds/ptt.wav", "audio/wav", false, 0},
        {"/sounds/ptt.wav?cache=1", "/sounds/ptt.wav", "audio/wav", false, 0},
        {"/assets/index-3f2a.js", "/assets/index-3f2a.js", "text/javascript", false, 0},
        {"/pdf.worker.min.mjs", "/pdf.worker.min.mjs", "text/javascript", false, 0},
        {"/docs/", "/docs/index.html", "text/html", true, 1},
        {"/about", "/about.html", "text/html", true, 1},
        {"/caf%C3%A9.txt", "/caf\xC3\xA9.txt", "text/html", false, 0},
        {"/caf%c3%a9.txt#frag", "/caf\xC3\xA9.txt", "text/html", false, 0},
        {"/icons/logo.svg", "/icons/logo.svg", "image/svg+xml", false, 0},
        {"/ships/x.png", "/ships/x.png", "image/png", false, 0},
        {"/data.json/", "/data.json", "application/json", false, 0},
        {"/%FF%FE", "/index.html", "text/html", true, 1},
    };
    Fixture fx(kFiles);
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        AssetHandler handler(fx.table, "POLICY", [&](const std::string& l) { lines.push_back(l); });
        auto result = handler.handle(c.request);
        ASSERT_TRUE(std::holds_alternative<AssetResponse>(result)) << c.request;
        auto& r = std::get<AssetResponse>(result);
        EXPECT_EQ(r.body, kFiles.at(c.expected_body_of)) << c.request;
        EXPECT_EQ(r.mime, c.mime) << c.request;
        EXPECT_EQ(r.content_security_policy.has_value(), c.policy) << c.request;
        if (c.policy) {
            EXPECT_EQ(*r.content_security_policy, "POLICY");
        }
        EXPECT_EQ(static_cast<int>(lines.size()), c.diagnostics) << c.request;
    }
}

TEST(AssetHandler, CorruptEntryCountsAsMissing) {
    Fixture fx(kFiles, {{"/broken.js", "not brotli at all \xff\xff"}});
    AssetHandler handler(fx.table, "P", nullptr);
    auto r = std::get<AssetResponse>(handler.handle("/broken.js"));
    EXPECT_EQ(r.body, kFiles.at("/index.html"));
}

TEST(AssetHandler, MissingIndexIsAnError) {
    Fixture fx(std::map<std::string, std::string>{{"/a.js", "x"}});
    AssetHandler handler(fx.table, "P", nullptr);
    auto r = handler.handle("/nothing/here?x");
    ASSERT_TRUE(std::holds_alternative<AssetError>(r));
    EXPECT_EQ(std::get<AssetError>(r).message, "asset not found: nothing/here");
}

TEST(RequestPath, DecodesAndReplacesInvalidUtf8) {
    const std::pair<const char*, const char*> cases[] = {
        {"/a%20b", "/a b"},
        {"/a%2", "/a%2"},          // truncated escape kept as is
        {"/a%zz", "/a%zz"},        // not hex
        {"/%E2%82", "/\xEF\xBF\xBD"},               // truncated three-byte sequence: one replacement
        {"/%C0%AF", "/\xEF\xBF\xBD\xEF\xBF\xBD"},   // overlong: each byte replaced
        {"/%F0%9F%98%80", "/\xF0\x9F\x98\x80"},     // outside the BMP survives
        {"/x//", "/x/"},           // only one trailing slash dropped
        {"/x?y/", "/x"},
        {"#only", ""},
    };
    for (auto& [in, out] : cases) EXPECT_EQ(normalize_request_path(in), out) << in;
}

TEST(Mime, ExtensionTable) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.css", "text/css"}, {"a.less", "text/css"}, {"a.sass", "text/css"}, {"a.styl", "text/css"},
        {"a.csv", "text/csv"}, {"a.html", "text/html"}, {"a.ico", "image/vnd.microsoft.icon"},
        {"a.js", "text/javascript"}, {"a.mjs", "text/javascript"}, {"a.json", "application/json"},
        {"a.jsonld", "application/ld+json"}, {"a.mp4", "video/mp4"}, {"a.rtf", "application/rtf"},
        {"a.svg", "image/svg+xml"}, {"a.bin", "application/octet-stream"}, {"a.txt", "text/html"},
        {"noext", "application/octet-stream"}, {"dir.v2/noext", "application/octet-stream"}, {"A.JS", "text/javascript"},
    };
    for (auto& [path, mime] : cases) EXPECT_EQ(mime_from_extension(path), mime) << path;
}

TEST(Mime, SignaturesWinOverExtension) {
    using namespace std::string_literals;
    const std::pair<std::string, const char*> cases[] = {
        {kPng, "image/png"},
        {"\xFF\xD8\xFF\xE0xx"s, "image/jpeg"},
        {"GIF89a..."s, "image/gif"},
        {"RIFF\0\0\0\0WEBPVP8 "s, "image/webp"},
        {kWav, "audio/wav"},
        {"ID3\x04\0\0"s, "audio/mpeg"},
        {"\xFF\xFB\x90\x00"s, "audio/mpeg"},
        {"OggS\0\x02"s, "audio/ogg"},
        {"\0\0\0\x18" "ftypmp42"s, "video/mp4"},
        {"\x1A\x45\xDF\xA3"s, "video/webm"},
        {"wOF2\0\1"s, "font/woff2"},
        {"wOFF\0\1"s, "font/woff"},
    };
    for (auto& [content, mime] : cases) {
        EXPECT_EQ(mime_type("/file.bin", content), mime);
        EXPECT_EQ(mime_type("/file.svg", content), "image/svg+xml");
    }
    EXPECT_EQ(mime_type("/x.js", "export default 1"), "text/javascript");
}

TEST(Csp, PolicyTextInOrder) {
    CspSettings s{"https://api.zefra.example", "https://plugins.zefra.example", "zefra:", {}};
    EXPECT_EQ(build_policy(s),
              "default-src 'self' zefra: ipc:; "
              "script-src 'self' 'wasm-unsafe-eval' blob:; "
              "worker-src 'self' blob:; "
              "style-src 'self' 'unsafe-inline'; "
              "img-src 'self' data: blob: https: https://api.zefra.example; "
              "font-src 'self' data:; "
              "media-src 'self' blob: mediastream: data:; "
              "connect-src 'self' zefra: ipc: https://api.zefra.example wss://api.zefra.example "
              "http://localhost:1420 ws://localhost:1420; "
              "frame-src https://plugins.zefra.example http://localhost:* http://127.0.0.1:*; "
              "frame-ancestors 'none'; object-src 'none'; base-uri 'self'");
    s.inline_script_hashes = {"sha256-abc=", "sha256-def="};
    s.service_origin = "http://127.0.0.1:8787";
    auto p = build_policy(s);
    EXPECT_NE(p.find("script-src 'self' 'wasm-unsafe-eval' blob: 'sha256-abc=' 'sha256-def='; "), std::string::npos);
    EXPECT_NE(p.find("http://127.0.0.1:8787 ws://127.0.0.1:8787 "), std::string::npos);
    EXPECT_NE(p.find("img-src 'self' data: blob: https: http://127.0.0.1:8787; "), std::string::npos);
}

TEST(Csp, MetaGoesFirstInHead) {
    const std::pair<const char*, const char*> cases[] = {
        {"<!doctype html><html><head><title>t</title></head></html>",
         "<!doctype html><html><head><meta http-equiv=\"Content-Security-Policy\" content=\"a 'b' &quot;c&quot;\"><title>t</title></head></html>"},
        {"<HTML><HEAD lang=\"es\"><x></HEAD>",
         "<HTML><HEAD lang=\"es\"><meta http-equiv=\"Content-Security-Policy\" content=\"a 'b' &quot;c&quot;\"><x></HEAD>"},
        {"<!DOCTYPE html><header>h</header>",
         "<!DOCTYPE html><meta http-equiv=\"Content-Security-Policy\" content=\"a 'b' &quot;c&quot;\"><header>h</header>"},
    };
    for (auto& [in, out] : cases) EXPECT_EQ(insert_policy_meta(in, "a 'b' \"c\""), out);
}

}  // namespace
}  // namespace zefra::assets
