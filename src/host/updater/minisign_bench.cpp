// Signature check throughput as the updater sees it: the package arrives in 64 KiB pieces and
// each piece goes into SignatureCheck, then finish(). Prints figures, asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <random>
#include <string>

#include "updater/minisign.h"
#include "updater/minisign_test_support.h"

namespace {

using namespace zefra::updater;

constexpr std::size_t kPiece = std::size_t{64} * 1024;
constexpr int kRuns = 3;

// Times one whole check: the clock starts before the checker is built, so copying the signature
// and finish() count too, and stops before any message is printed. A refusal goes to stderr, yet
// the time is still returned.
double verify_seconds(const PublicKey& key, const Signature& signature, const std::string& data) {
    const auto start = std::chrono::steady_clock::now();
    SignatureCheck check(key, signature);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    // The last piece is cut to what is left: 50,000,000 bytes make 762 full pieces and one of
    // 61,568.
    for (std::size_t at = 0; at < data.size(); at += kPiece) check.update(bytes + at, std::min(kPiece, data.size() - at));
    const auto error = check.finish();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (error) std::fprintf(stderr, "unexpected refusal: %s\n", error->c_str());
    return took.count();
}

void run() {
    const auto pair = test_support::make_key_pair();
    auto key = parse_public_key(test_support::base64(test_support::public_key_file(pair)));
    // A reference into `key`, so `key` has to outlive the runs. Had parsing failed, std::get would
    // throw and main() would return 1.
    const PublicKey& public_key = std::get<PublicKey>(key);
    // The fixed seed gives the same bytes on every run.
    std::mt19937_64 random(1);

    std::printf("minisign check, %zu KiB pieces, best of %d runs\n", kPiece / 1024, kRuns);
    for (std::size_t megabytes : {50, 200}) {
        std::string data(megabytes * 1000 * 1000, '\0');
        // Fills eight bytes at a time; both sizes are multiples of 8, so no tail stays zero.
        for (std::size_t i = 0; i + 8 <= data.size(); i += 8) {
            const std::uint64_t word = random();
            std::copy_n(reinterpret_cast<const char*>(&word), 8, data.data() + i);
        }
        for (bool prehashed : {true, false}) {
            auto signature = parse_signature(test_support::base64(
                test_support::signature_file(test_support::sign(pair, data, prehashed, "version:0 platform:bench"))));
            double best = 1e9;
            for (int run = 0; run < kRuns; ++run) best = std::min(best, verify_seconds(public_key, std::get<Signature>(signature), data));
            // A megabyte is 1,000,000 bytes here: 50 MB in 0.1 s prints as 100.0 ms and 500.0
            // MB/s.
            std::printf("  %3zu MB %-16s %7.1f ms  %7.1f MB/s\n", megabytes,
                        prehashed ? "prehashed (ED)" : "legacy (Ed)", best * 1000, static_cast<double>(megabytes) / best);
        }
    }
}

}  // namespace

int main() {
    try {
        run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
