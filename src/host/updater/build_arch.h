#pragma once
// The processor this program is built for: the release feed's platform name and the ELF machine
// an update must carry both come from here, so they cannot disagree.
#include <cstdint>

namespace zefra::updater {

struct BuildArch {
    const char* name;           // as in the feed's platform keys: "x86_64", "aarch64", "x86", "arm"
    std::uint16_t elf_machine;  // e_machine of this build's executables
    bool elf_64_bit;
};

#if defined(__x86_64__) || defined(_M_X64)
inline constexpr BuildArch kBuildArch{"x86_64", 62, true};  // EM_X86_64
#elif defined(__aarch64__) || defined(_M_ARM64)
inline constexpr BuildArch kBuildArch{"aarch64", 183, true};  // EM_AARCH64
#elif defined(__i386__) || defined(_M_IX86)
inline constexpr BuildArch kBuildArch{"x86", 3, false};  // EM_386
#elif defined(__arm__) || defined(_M_ARM)
inline constexpr BuildArch kBuildArch{"arm", 40, false};  // EM_ARM
#else
#error "no update platform name for this processor: add it to kBuildArch"
#endif

}  // namespace zefra::updater
