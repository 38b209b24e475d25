#pragma once
// The downloaded release package on Windows: what it is, by its first bytes, and the command
// that installs it. Pure functions, built and tested on every system; the install step that runs
// the command lives with the shell's updater.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zefra::updater {

enum class PackageKind {
    SetupProgram,      // a Windows executable: "MZ"
    WindowsInstaller,  // an .msi: the compound-file header D0 CF 11 E0 A1 B1 1A E1
};

inline constexpr const char* kInvalidFormat = "invalid update format";

// Nothing for anything else (the install then fails with kInvalidFormat).
std::optional<PackageKind> recognise_package(std::string_view first_bytes);

// The file name extension the package needs for its installer to accept it.
const char* package_extension(PackageKind kind);

// Program, arguments and paths as UTF-8 text (a Windows path converted from UTF-16 as a whole:
// std::filesystem on MinGW converts narrow paths through the ANSI code page and garbles a user
// name such as "María").
struct InstallCommand {
    std::string program;
    std::vector<std::string> args;
    bool operator==(const InstallCommand&) const = default;
};

// msiexec /i <package> /passive /promptrestart AUTOLAUNCHAPP=True: progress shown, nothing asked,
// the program started again when the installer is done.
InstallCommand windows_installer_command(const std::string& package);

// The setup program itself, passive (/P) and starting the program again afterwards (/R).
InstallCommand setup_program_command(const std::string& package);

// "Update <product> - Skip UAC": the scheduled task that a machine-wide installation registers to
// install without an elevation prompt.
std::string elevated_task_name(std::string_view product);

// Where the package must lie for that task: the task's command names this fixed path, in the
// system's temporary folder.
std::string elevated_task_package(std::string_view temp_folder, std::string_view product);

// schtasks /run /tn "<task name>".
InstallCommand elevated_task_command(std::string_view product);

// The task is used only for a Windows Installer package whose release asks for it, and only when
// the task exists; otherwise the installer runs directly.
bool use_elevated_task(PackageKind kind, bool release_asks, bool task_exists);

}  // namespace zefra::updater
