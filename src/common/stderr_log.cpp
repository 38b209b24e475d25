#include "common/stderr_log.h"

#include <cstdio>
#include <mutex>

namespace zefra::common {

std::function<void(const std::string& line)> stderr_log() {
    return [](const std::string& line) {
        static std::mutex mutex;
        const std::string out = line + "\n";
        std::lock_guard lock(mutex);
        std::fwrite(out.data(), 1, out.size(), stderr);
        std::fflush(stderr);
    };
}

}  // namespace zefra::common
