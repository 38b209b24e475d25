#include "updater/package.h"

namespace zefra::updater {

namespace {
constexpr std::string_view kExecutableMagic = "MZ";
constexpr std::string_view kCompoundFileMagic = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
}  // namespace

std::optional<PackageKind> recognise_package(std::string_view first_bytes) {
    if (first_bytes.starts_with(kExecutableMagic)) return PackageKind::SetupProgram;
    if (first_bytes.starts_with(kCompoundFileMagic)) return PackageKind::WindowsInstaller;
    return std::nullopt;
}

const char* package_extension(PackageKind kind) { return kind == PackageKind::WindowsInstaller ? ".msi" : ".exe"; }

InstallCommand windows_installer_command(const std::string& package) {
    return {"msiexec.exe", {"/i", package, "/passive", "/promptrestart", "AUTOLAUNCHAPP=True"}};
}

InstallCommand setup_program_command(const std::string& package) {
    return {package, {"/P", "/R"}};
}

std::string elevated_task_name(std::string_view product) {
    return "Update " + std::string(product) + " - Skip UAC";
}

std::string elevated_task_package(std::string_view temp_folder, std::string_view product) {
    std::string path(temp_folder);
    if (!path.empty() && path.back() != '\\') path += '\\';
    return path + std::string(product) + "-update\\" + std::string(product) + ".msi";
}

InstallCommand elevated_task_command(std::string_view product) {
    return {"schtasks.exe", {"/run", "/tn", elevated_task_name(product)}};
}

bool use_elevated_task(PackageKind kind, bool release_asks, bool task_exists) {
    return kind == PackageKind::WindowsInstaller && release_asks && task_exists;
}

}  // namespace zefra::updater
