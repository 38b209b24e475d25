#pragma once
// The read-only table of brotli-compressed interface files compiled into the program.
// Generated at build time by the asset packer; never written at run time.
#include <cstddef>
#include <span>
#include <string_view>

namespace zefra::assets {

struct StoredAsset {
    std::string_view path;        // with a leading "/", e.g. "/index.html"
    std::string_view compressed;  // brotli stream
};

struct AssetTable {
    std::span<const StoredAsset> files;  // sorted by path
    std::span<const std::string_view> inline_script_hashes;

    const StoredAsset* find(std::string_view path) const;
};

// The table linked into this program.
const AssetTable& packed_assets();

}  // namespace zefra::assets
