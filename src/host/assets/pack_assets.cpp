// Build step: packs a folder into the program's read-only asset table. Each file is brotli-
// compressed; the compressed bytes go into one blob embedded with .incbin, and a generated
// index names each file's slice. Files are rewritten only when their content changes, so an
// unchanged interface does not recompile the program.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <sodium.h>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_if_changed(const fs::path& p, const std::string& content) {
    if (fs::exists(p) && read_file(p) == content) return;
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string compress(const std::string& data) {
    // Maximum quality for what ships; large media only gains a little from it and costs minutes.
    int quality = data.size() > (2u << 20) ? 9 : BROTLI_MAX_QUALITY;
    size_t size = BrotliEncoderMaxCompressedSize(data.size());
    if (size == 0) size = data.size() + 1024;
    std::string out(size, '\0');
    if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                               reinterpret_cast<const uint8_t*>(data.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data())))
        throw std::runtime_error("brotli compression failed");
    out.resize(size);
    return out;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// 'sha256-…' sources for every inline <script> (one without a src attribute).
std::vector<std::string> inline_script_hashes(const std::string& html) {
    std::vector<std::string> hashes;
    std::string lc = lower(html);
    size_t pos = 0;
    while ((pos = lc.find("<script", pos)) != std::string::npos) {
        size_t tag_end = lc.find('>', pos);
        if (tag_end == std::string::npos) break;
        std::string tag = lc.substr(pos, tag_end - pos);
        size_t body_end = lc.find("</script", tag_end);
        if (body_end == std::string::npos) break;
        bool has_src = tag.find(" src=") != std::string::npos || tag.find("\tsrc=") != std::string::npos ||
                       tag.find("\nsrc=") != std::string::npos;
        if (!has_src) {
            std::string body = html.substr(tag_end + 1, body_end - tag_end - 1);
            unsigned char digest[crypto_hash_sha256_BYTES];
            crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(body.data()), body.size());
            char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
            sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
            hashes.push_back(std::string("sha256-") + b64);
        }
        pos = body_end;
    }
    return hashes;
}

std::string cpp_string(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') { out += '\\'; out += static_cast<char>(c); }
        else if (c < 0x20 || c >= 0x7f) { char buf[8]; std::snprintf(buf, sizeof buf, "\\%03o", c); out += buf; }
        else out += static_cast<char>(c);
    }
    return out + "\"";
}

int pack(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: pack_assets <input folder> <output folder> <symbol>\n";
        return 2;
    }
    fs::path input = argv[1], output = argv[2];
    std::string symbol = argv[3];
    if (sodium_init() < 0) return 1;
    if (!fs::is_directory(input)) {
        std::cerr << "pack_assets: no such folder " << input << " (build the interface first)\n";
        return 1;
    }
    fs::create_directories(output);

    std::map<std::string, fs::path> files;  // sorted by table key
    for (const auto& entry : fs::recursive_directory_iterator(input)) {
        if (!entry.is_regular_file()) continue;
        files["/" + fs::relative(entry.path(), input).generic_string()] = entry.path();
    }
    if (!files.contains("/index.html")) {
        std::cerr << "pack_assets: " << input << " has no index.html\n";
        return 1;
    }

    // Unchanged sources (names, sizes, times): nothing to do, skip the slow compression.
    std::ostringstream manifest;
    for (const auto& [key, path] : files)
        manifest << key << ' ' << fs::file_size(path) << ' '
                 << fs::last_write_time(path).time_since_epoch().count() << '\n';
    fs::path manifest_path = output / (symbol + ".manifest");
    if (fs::exists(manifest_path) && read_file(manifest_path) == manifest.str() &&
        fs::exists(output / (symbol + ".bin")))
        return 0;

    std::string blob;
    std::ostringstream index;
    std::vector<std::string> hashes;
    index << "// Generated by pack_assets from " << input.generic_string() << ". Do not edit.\n"
          << "#include <array>\n#include \"assets/asset_table.h\"\n"
          << "extern \"C\" const char " << symbol << "[];\n"
          << "namespace zefra::assets {\nnamespace {\nconst StoredAsset kFiles[] = {\n";
    for (const auto& [key, path] : files) {
        std::string raw = read_file(path);
        if (key.ends_with(".html"))
            for (auto& h : inline_script_hashes(raw)) hashes.push_back(h);
        std::string packed = compress(raw);
        index << "    {" << cpp_string(key) << ", {" << symbol << " + " << blob.size() << ", " << packed.size() << "}},\n";
        blob += packed;
    }
    std::sort(hashes.begin(), hashes.end());
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
    index << "};\nconst std::array<std::string_view, " << hashes.size() << "> kHashes = {";
    for (auto& h : hashes) index << cpp_string(h) << ", ";
    index << "};\n}  // namespace\n\nconst AssetTable& packed_assets() {\n"
          << "    static const AssetTable table{kFiles, kHashes};\n    return table;\n}\n\n}  // namespace zefra::assets\n";

    fs::path blob_path = fs::absolute(output / (symbol + ".bin"));
    std::ostringstream asm_src;
    asm_src << "    .section .rodata\n    .global " << symbol << "\n    .balign 16\n"
            << symbol << ":\n    .incbin \"" << blob_path.generic_string() << "\"\n"
            << "    .byte 0\n    .section .note.GNU-stack,\"\",@progbits\n";

    write_if_changed(blob_path, blob);
    write_if_changed(output / (symbol + "_index.cpp"), index.str());
    write_if_changed(output / (symbol + ".S"), asm_src.str());
    write_if_changed(manifest_path, manifest.str());
    std::cout << "pack_assets: " << files.size() << " files, " << blob.size() << " bytes compressed\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A failed write or compression fails the build step with a message, not an abort.
    try {
        return pack(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "pack_assets: " << e.what() << '\n';
        return 1;
    }
}
