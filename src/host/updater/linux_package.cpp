/*
 * Judges from a file's first bytes whether it is an ELF executable for this build.
 * check_linux_package() compares the magic, word size, byte order, type and machine in that order
 * and returns the reason for the first mismatch. The order matters, as the length check guards the
 * reads after it and the byte order decides how the 16-bit fields are read.
 */
#include "updater/linux_package.h"

#include <bit>
#include <cstdint>

#include "updater/build_arch.h"
#include "updater/package.h"

namespace zefra::updater {
namespace {

// The literal is split because a hex escape takes in all hex digits that follow, and the E of ELF
// is one.
constexpr std::string_view kElfMagic = "\x7F" "ELF";
// 16 + 2 + 2 bytes, so the last field read ends at offset 19.
constexpr std::size_t kHeaderBytes = 20;  // e_ident, e_type, e_machine
constexpr unsigned char kClass32 = 1;
constexpr unsigned char kClass64 = 2;
constexpr unsigned char kLittleEndian = 1;
constexpr unsigned char kBigEndian = 2;
constexpr std::uint16_t kTypeExecutable = 2;
constexpr std::uint16_t kTypeShared = 3;  // also a position-independent executable

std::string invalid(const std::string& reason) { return std::string(kInvalidFormat) + ": " + reason; }

std::uint16_t read16(std::string_view bytes, std::size_t at, bool little_endian) {
    // The unsigned conversion keeps bytes above 0x7F from turning negative: B7 00 in little-endian
    // order gives 183.
    const auto lo = static_cast<unsigned char>(bytes[little_endian ? at : at + 1]);
    const auto hi = static_cast<unsigned char>(bytes[little_endian ? at + 1 : at]);
    return static_cast<std::uint16_t>(lo | (hi << 8));
}

}  // namespace

std::optional<std::string> check_linux_package(std::string_view first_bytes) {
    if (!first_bytes.starts_with(kElfMagic)) return invalid("not an ELF executable");
    if (first_bytes.size() < kHeaderBytes) return invalid("the ELF header is cut short");

    const auto word = static_cast<unsigned char>(first_bytes[4]);
    const unsigned char wanted_word = kBuildArch.elf_64_bit ? kClass64 : kClass32;
    if (word != kClass32 && word != kClass64) return invalid("unknown ELF class " + std::to_string(word));
    if (word != wanted_word) {
        // The class is known to be 1 or 2 by now, so whatever is not 64-bit is 32-bit.
        return invalid(std::string(word == kClass64 ? "a 64-bit" : "a 32-bit") + " program, this one is " +
                       (kBuildArch.elf_64_bit ? "64-bit" : "32-bit"));
    }
    const auto order = static_cast<unsigned char>(first_bytes[5]);
    if (order != kLittleEndian && order != kBigEndian) return invalid("unknown ELF byte order " + std::to_string(order));
    const bool little = order == kLittleEndian;
    if (little != (std::endian::native == std::endian::little)) return invalid("a program of the other byte order");

    const std::uint16_t type = read16(first_bytes, 16, little);
    if (type != kTypeExecutable && type != kTypeShared) {
        return invalid("not an executable (ELF type " + std::to_string(type) + ")");
    }
    const std::uint16_t machine = read16(first_bytes, 18, little);
    // An aarch64 file given to an x86_64 build is refused as machine 183, with "x86_64 (62)" named
    // as this one's.
    if (machine != kBuildArch.elf_machine) {
        return invalid("a program for ELF machine " + std::to_string(machine) + ", this one runs on " +
                       kBuildArch.name + " (" + std::to_string(kBuildArch.elf_machine) + ")");
    }
    return std::nullopt;
}

}  // namespace zefra::updater
