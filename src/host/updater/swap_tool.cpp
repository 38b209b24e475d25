// Installs <new file> over <target> the way the updater does, in pieces; the crash test kills it
// at random moments. Also removes leftovers first, as the program does at start.
#include <cstdio>
#include <exception>
#include <fstream>
#include <variant>
#include <vector>

#include "updater/file_swap.h"

namespace {

int install(const char* target, const char* source) {
    zefra::updater::remove_leftovers(target);
    auto staged = zefra::updater::StagedFile::create(target);
    if (auto* error = std::get_if<std::string>(&staged)) {
        std::fprintf(stderr, "%s\n", error->c_str());
        return 1;
    }
    auto& file = std::get<zefra::updater::StagedFile>(staged);
    std::ifstream in(source, std::ios::binary);
    std::vector<char> piece(std::size_t{64} << 10);
    while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
        if (auto error = file.write(piece.data(), static_cast<std::size_t>(in.gcount()))) {
            std::fprintf(stderr, "%s\n", error->c_str());
            return 1;
        }
    }
    if (auto error = file.commit()) {
        std::fprintf(stderr, "%s\n", error->c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <target> <new file>\n", argv[0]);
        return 2;
    }
    try {
        return install(argv[1], argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
