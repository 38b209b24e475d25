#include "updater/package.h"

#include <gtest/gtest.h>

#include "common/windows_command_line.h"

namespace zefra::updater {
namespace {

using namespace std::string_literals;

TEST(RecognisePackage, ByTheFirstBytesOnly) {
    const std::string msi_header = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"s;
    const struct {
        std::string bytes;
        std::optional<PackageKind> kind;
    } cases[] = {
        {"MZ\x90\0\x03\0\0\0"s, PackageKind::SetupProgram},
        {"MZ", PackageKind::SetupProgram},
        {msi_header + "\0\0\0\0"s, PackageKind::WindowsInstaller},
        {msi_header, PackageKind::WindowsInstaller},
        {"", std::nullopt},
        {"M", std::nullopt},
        {"mz", std::nullopt},                      // the signature is case-sensitive
        {"ZM", std::nullopt},
        {msi_header.substr(0, 7), std::nullopt},   // cut short
        {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE0"s, std::nullopt},  // last byte off by one
        {"PK\x03\x04", std::nullopt},              // a zip archive
        {"\x7F" "ELF", std::nullopt},
        {"<html>MZ", std::nullopt},                // only at the start
    };
    for (const auto& c : cases) EXPECT_EQ(recognise_package(c.bytes), c.kind) << c.bytes.size() << " bytes";
    EXPECT_STREQ(package_extension(PackageKind::WindowsInstaller), ".msi");
    EXPECT_STREQ(package_extension(PackageKind::SetupProgram), ".exe");
}

TEST(InstallCommands, InstallerArgumentsInTheirOrder) {
    // A user name outside ASCII: the path must come out as the same UTF-8 text on every system.
    const std::string text = "C:\\Users\\Ana Mar\xC3\xAD" "a\\AppData\\Local\\Temp\\zefra 0.49.0.msi";
    EXPECT_EQ(windows_installer_command(text),
              (InstallCommand{"msiexec.exe", {"/i", text, "/passive", "/promptrestart", "AUTOLAUNCHAPP=True"}}));
    auto c = windows_installer_command(text);
    // The path with its blanks stays one argument on the command line.
    EXPECT_EQ(common::windows_command_line(c.program, c.args),
              "msiexec.exe /i \"C:\\Users\\Ana Mar\xC3\xAD" "a\\AppData\\Local\\Temp\\zefra 0.49.0.msi\" /passive "
              "/promptrestart AUTOLAUNCHAPP=True");
    EXPECT_EQ(setup_program_command("C:\\t\\setup.exe"), (InstallCommand{"C:\\t\\setup.exe", {"/P", "/R"}}));
}

TEST(InstallCommands, ScheduledTaskVariant) {
    EXPECT_EQ(elevated_task_name("Zefra DoZA"), "Update Zefra DoZA - Skip UAC");
    auto run = elevated_task_command("Zefra DoZA");
    EXPECT_EQ(run, (InstallCommand{"schtasks.exe", {"/run", "/tn", "Update Zefra DoZA - Skip UAC"}}));
    EXPECT_EQ(common::windows_command_line(run.program, run.args),
              "schtasks.exe /run /tn \"Update Zefra DoZA - Skip UAC\"");
    EXPECT_EQ(elevated_task_package("C:\\Temp", "Zefra DoZA"), "C:\\Temp\\Zefra DoZA-update\\Zefra DoZA.msi");
    EXPECT_EQ(elevated_task_package("C:\\Temp\\", "Zefra DoZA"), "C:\\Temp\\Zefra DoZA-update\\Zefra DoZA.msi");

    const struct {
        PackageKind kind;
        bool asks, exists, used;
    } cases[] = {
        {PackageKind::WindowsInstaller, true, true, true},
        {PackageKind::WindowsInstaller, true, false, false},   // no task: the installer, with its prompt
        {PackageKind::WindowsInstaller, false, true, false},   // the release did not ask
        {PackageKind::SetupProgram, true, true, false},        // the task installs .msi packages only
    };
    for (const auto& c : cases)
        EXPECT_EQ(use_elevated_task(c.kind, c.asks, c.exists), c.used)
            << static_cast<int>(c.kind) << c.asks << c.exists;
}

TEST(WindowsCommandLine, QuotesOnlyWhatNeedsIt) {
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"plain"}, "p plain"},
        {{""}, "p \"\""},
        {{"a b"}, "p \"a b\""},
        {{"C:\\dir\\"}, "p C:\\dir\\"},                  // backslashes without a quote stay as they are
        {{"C:\\a dir\\"}, "p \"C:\\a dir\\\\\""},        // ...but are doubled before the closing quote
        {{"say \"hi\""}, "p \"say \\\"hi\\\"\""},
        {{"a\\\"b"}, "p \"a\\\\\\\"b\""},                // a backslash then a quote
    };
    for (const auto& c : cases) EXPECT_EQ(common::windows_command_line(std::string("p"), c.args), c.line);
}

}  // namespace
}  // namespace zefra::updater
