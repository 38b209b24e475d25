// A stand-in for a newer release in the update tests: a real executable of this platform that
// only records that it was started (to $ZEFRA_STANDIN_LOG) and ends.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* log = std::getenv("ZEFRA_STANDIN_LOG");
    if (!log) return 2;
    std::FILE* f = std::fopen(log, "a");
    if (!f) return 1;
    std::fprintf(f, "started pid=%d argc=%d %s\n", static_cast<int>(::getpid()), argc, argv[0]);
    std::fclose(f);
    return 0;
}
