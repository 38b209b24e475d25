#include "updater/own_executable.h"

#include <cstdlib>
#include <system_error>

namespace zefra::updater {

std::filesystem::path own_executable() {
    if (const char* image = std::getenv("APPIMAGE"); image && *image) return image;
    std::error_code ec;
    auto path = std::filesystem::canonical("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : path;
}

}  // namespace zefra::updater
