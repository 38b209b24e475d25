#include "assets/asset_handler.h"

#include <algorithm>

#include <brotli/decode.h>

#include "assets/mime.h"
#include "assets/request_path.h"

namespace zefra::assets {

const StoredAsset* AssetTable::find(std::string_view path) const {
    auto it = std::lower_bound(files.begin(), files.end(), path,
                               [](const StoredAsset& a, std::string_view p) { return a.path < p; });
    return it != files.end() && it->path == path ? &*it : nullptr;
}

std::optional<std::string> brotli_decompress(std::string_view compressed) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state) return std::nullopt;
    std::string out;
    size_t available_in = compressed.size();
    auto next_in = reinterpret_cast<const uint8_t*>(compressed.data());
    BrotliDecoderResult result;
    do {
        uint8_t buffer[16384];
        size_t available_out = sizeof buffer;
        uint8_t* next_out = buffer;
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
        out.append(reinterpret_cast<char*>(buffer), sizeof buffer - available_out);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    BrotliDecoderDestroyInstance(state);
    // Trailing bytes after a finished stream mean a corrupt entry as much as a truncated one.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
    return out;
}

AssetHandler::AssetHandler(const AssetTable& table, std::string policy, Diagnostic diagnostic)
    : table_(table), policy_(std::move(policy)), diagnostic_(std::move(diagnostic)) {}

std::variant<AssetResponse, AssetError> AssetHandler::handle(std::string_view raw_path) const {
    std::string path = normalize_request_path(raw_path);
    std::string key = path.empty() || path == "/" ? "/index.html" : (path.front() == '/' ? path : "/" + path);

    std::optional<std::string> body;
    std::string found;
    auto try_key = [&](const std::string& candidate) {
        if (const StoredAsset* asset = table_.find(candidate)) {
            body = brotli_decompress(asset->compressed);
            if (body) found = candidate;
        }
        return body.has_value();
    };

    if (!try_key(key)) {
        if (diagnostic_) diagnostic_("asset not found: " + key.substr(1) + ", falling back to index.html");
        if (!try_key(key + ".html") && !try_key(key + "/index.html") && !try_key("/index.html"))
            return AssetError{"asset not found: " + key.substr(1)};
    }

    AssetResponse response;
    response.mime = mime_type(found, *body);
    if (found.ends_with(".html")) response.content_security_policy = policy_;
    response.body = std::move(*body);
    return response;
}

}  // namespace zefra::assets
