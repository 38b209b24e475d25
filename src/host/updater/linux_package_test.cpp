/*
 * Checks the ELF test against headers built by hand and against the running test program itself.
 * elf_header() makes the 20 bytes the checker needs, and a table pairs such inputs with the
 * beginning of the expected error, or with none. A bad header usually differs from the valid one
 * in a single field, so that the check meant for it is the one that answers.
 */
#include "updater/linux_package.h"

#include <gtest/gtest.h>

#include <fstream>

#include "updater/build_arch.h"
#include "updater/package.h"

namespace zefra::updater {
namespace {

using namespace std::string_literals;

// An ELF header's first 20 bytes (e_ident, e_type, e_machine), little-endian fields.
std::string elf_header(unsigned char word, unsigned char order, std::uint16_t type, std::uint16_t machine) {
    std::string h = "\x7F" "ELF"s;
    h += static_cast<char>(word);
    h += static_cast<char>(order);
    // The s suffix makes a string that knows its length; as a plain literal it would end at the
    // zero byte.
    h += "\x01\x00"s;      // version, OS ABI
    // 4 + 1 + 1 + 2 + 8 makes 16 bytes, which puts the type at offset 16 and the machine at 18.
    h += std::string(8, '\0');
    auto put16 = [&](std::uint16_t v) {
        // Only order 2 writes the high byte first. The invalid order 0 falls to the little-endian
        // branch, which does not matter, as the checker refuses it before reading these fields.
        if (order == 2) {
            h += static_cast<char>(v >> 8);
            h += static_cast<char>(v & 0xFF);
        } else {
            h += static_cast<char>(v & 0xFF);
            h += static_cast<char>(v >> 8);
        }
    };
    put16(type);
    put16(machine);
    return h;
}

TEST(CheckLinuxPackage, AcceptsOnlyAnExecutableForThisProcessor) {
    const unsigned char word = kBuildArch.elf_64_bit ? 2 : 1;
    const unsigned char other_word = kBuildArch.elf_64_bit ? 1 : 2;
    const std::uint16_t machine = kBuildArch.elf_machine;
    // Differs from this build's number in either case: 62 on aarch64, 183 elsewhere. The word size
    // stays right in that case, so the machine check is reached.
    const std::uint16_t other_machine = machine == 183 ? 62 : 183;  // aarch64 or x86_64
    // The base for the other cases: type 3 in little-endian order. Cutting it to 19 bytes leaves
    // it one short of what the checker needs.
    const std::string valid = elf_header(word, 1, 3, machine);
    const struct {
        std::string bytes;
        // Only the beginning of the message is compared, so the word size case can stop at "a "
        // and hold for 32-bit and 64-bit builds alike.
        std::optional<std::string> error;
    } cases[] = {
        {valid, std::nullopt},                                   // position-independent executable
        {elf_header(word, 1, 2, machine), std::nullopt},         // fixed-address executable
        {valid + std::string(44, '\0'), std::nullopt},           // the rest of a header after it
        {"", "invalid update format: not an ELF executable"},
        {"\x7F" "EL", "invalid update format: not an ELF executable"},
        {"MZ\x90\0"s + std::string(60, '\0'), "invalid update format: not an ELF executable"},
        {"#!/bin/sh\nexec zefra\n", "invalid update format: not an ELF executable"},
        {"\x7F" "elf" + valid.substr(4), "invalid update format: not an ELF executable"},
        {" " + valid, "invalid update format: not an ELF executable"},
        {valid.substr(0, 19), "invalid update format: the ELF header is cut short"},
        {"\x7F" "ELF", "invalid update format: the ELF header is cut short"},
        {elf_header(other_word, 1, 3, machine), "invalid update format: a "},
        {elf_header(0, 1, 3, machine), "invalid update format: unknown ELF class 0"},
        {elf_header(3, 1, 3, machine), "invalid update format: unknown ELF class 3"},
        {elf_header(word, 2, 3, machine), "invalid update format: a program of the other byte order"},
        {elf_header(word, 0, 3, machine), "invalid update format: unknown ELF byte order 0"},
        {elf_header(word, 1, 1, machine), "invalid update format: not an executable (ELF type 1)"},  // object file
        {elf_header(word, 1, 4, machine), "invalid update format: not an executable (ELF type 4)"},  // core dump
        {elf_header(word, 1, 0, machine), "invalid update format: not an executable (ELF type 0)"},
        {elf_header(word, 1, 3, other_machine),
         "invalid update format: a program for ELF machine " + std::to_string(other_machine) + ", this one runs on " +
             kBuildArch.name},
        {elf_header(word, 1, 3, 3), "invalid update format: a program for ELF machine 3"},  // 32-bit x86 number
    };
    for (const auto& c : cases) {
        const auto error = check_linux_package(c.bytes);
        if (!c.error) {
            EXPECT_EQ(error, std::nullopt) << c.bytes.size() << " bytes";
            continue;
        }
        // The assertion comes before error is dereferenced below; an accepted bad header ends the
        // test here.
        ASSERT_TRUE(error.has_value()) << "accepted: " << *c.error;
        EXPECT_TRUE(error->starts_with(*c.error)) << "got: " << *error << "\nwanted: " << *c.error;
        EXPECT_TRUE(error->starts_with(kInvalidFormat));
    }
}

#if defined(__linux__)
// A header written by the real toolchain guards against elf_header() and the checker sharing the
// same mistake.
TEST(CheckLinuxPackage, AcceptsThisVeryProgram) {
    std::ifstream self("/proc/self/exe", std::ios::binary);
    ASSERT_TRUE(self.good());
    // 64 bytes are more than the 20 needed, so the test also covers input that goes on after those
    // fields.
    std::string head(64, '\0');
    self.read(head.data(), static_cast<std::streamsize>(head.size()));
    ASSERT_EQ(self.gcount(), 64);
    EXPECT_EQ(check_linux_package(head), std::nullopt);
}
#endif

}  // namespace
}  // namespace zefra::updater
