// A stand-in for a newer release in the update tests: a real executable of this platform that
// only records that it was started (to $ZEFRA_STANDIN_LOG) and ends.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* log = std::getenv("ZEFRA_STANDIN_LOG");
    if (!log) return 2;
    std::FILE* f = std::fopen(log, "a");
    if (!f) return 1;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    std::fprintf(f, "started pid=%d argc=%d time_ms=%lld %s\n", static_cast<int>(::getpid()), argc,
                 static_cast<long long>(now.count()), argv[0]);
    std::fclose(f);
    return 0;
}
