#pragma once
// Diagnostic lines to standard error, for the host's parts that log (the bridge, the input hook).
#include <functional>
#include <string>

namespace zefra::common {

// One write per line, under a lock, so lines from different threads never interleave.
std::function<void(const std::string& line)> stderr_log();

}  // namespace zefra::common
