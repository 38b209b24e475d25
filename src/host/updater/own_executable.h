#pragma once
#include <filesystem>

namespace zefra::updater {

// The file this program was started from, resolved once at start: after an update has replaced
// it, /proc/self/exe names the deleted file. A single-file image's runtime names its image in
// $APPIMAGE. Empty when it cannot be told.
std::filesystem::path own_executable();

}  // namespace zefra::updater
