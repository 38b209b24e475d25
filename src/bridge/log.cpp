#include "log.h"

#include <cstdio>
#include <mutex>

namespace zefra::bridge {

Log stderr_log() {
    return [](const std::string& line) {
        static std::mutex mutex;
        std::string out = line + "\n";
        std::lock_guard lock(mutex);
        std::fwrite(out.data(), 1, out.size(), stderr);
        std::fflush(stderr);
    };
}

}  // namespace zefra::bridge
