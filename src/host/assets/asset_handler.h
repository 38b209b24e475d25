#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "assets/asset_table.h"

namespace zefra::assets {

struct AssetResponse {
    std::string body;
    std::string mime;
    std::optional<std::string> content_security_policy;  // only for HTML documents
};

struct AssetError {
    std::string message;  // "asset not found: <path>"
};

// Answers requests on the asset scheme from the packed table. Decompresses per request and
// keeps no decompressed copy.
class AssetHandler {
public:
    using Diagnostic = std::function<void(const std::string&)>;

    AssetHandler(const AssetTable& table, std::string policy, Diagnostic diagnostic);

    // `raw_path` is the URL's path with its query and fragment, as requested.
    std::variant<AssetResponse, AssetError> handle(std::string_view raw_path) const;

private:
    const AssetTable& table_;
    std::string policy_;
    Diagnostic diagnostic_;
};

std::optional<std::string> brotli_decompress(std::string_view compressed);

}  // namespace zefra::assets
