// The loopback login's files are believed only when they are this user's own.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "loopback_target.h"
#include "test_support.h"

namespace zefra::companion {
namespace {

namespace fs = std::filesystem;
using bridge::testing::ScratchFolder;

const std::string kToken(64, 'a');

void write(const fs::path& path, const std::string& content, mode_t mode) {
    std::ofstream(path) << content;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

TEST(LoopbackTarget, OnlyThisUsersOwnFilesAreBelieved) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& folder)> spoil;  // applied to a folder with good files
        std::string error;  // empty: accepted; "{folder}" stands for the folder
        bool needs_root = false;
    };
    const Case cases[] = {
        {"both files private", [](const fs::path&) {}, ""},
        {"port file readable by all (as the bridge writes it)",
         [](const fs::path& f) { ::chmod((f / "bridge.port").c_str(), 0644); }, ""},
        {"port file writable by the group",
         [](const fs::path& f) { ::chmod((f / "bridge.port").c_str(), 0664); },
         "refusing {folder}/bridge.port: writable by group or others (mode 0664)"},
        {"port file writable by others",
         [](const fs::path& f) { ::chmod((f / "bridge.port").c_str(), 0602); },
         "refusing {folder}/bridge.port: writable by group or others (mode 0602)"},
        {"token file writable by the group",
         [](const fs::path& f) { ::chmod((f / "bridge.token").c_str(), 0620); },
         "refusing {folder}/bridge.token: writable by group or others (mode 0620)"},
        {"port file owned by another user",
         [](const fs::path& f) { ASSERT_EQ(::chown((f / "bridge.port").c_str(), 65534, 65534), 0); },
         "refusing {folder}/bridge.port: owned by uid 65534, not by this user (uid 0)", true},
        {"token file owned by another user",
         [](const fs::path& f) { ASSERT_EQ(::chown((f / "bridge.token").c_str(), 65534, 65534), 0); },
         "refusing {folder}/bridge.token: owned by uid 65534, not by this user (uid 0)", true},
        {"port file a link to a file of this user",
         [](const fs::path& f) {
             write(f / "elsewhere", "48800", 0600);
             fs::remove(f / "bridge.port");
             fs::create_symlink(f / "elsewhere", f / "bridge.port");
         },
         "refusing {folder}/bridge.port: it is a symbolic link"},
        {"port file a folder", [](const fs::path& f) {
             fs::remove(f / "bridge.port");
             fs::create_directory(f / "bridge.port");
         },
         "refusing {folder}/bridge.port: not a regular file"},
        {"port file a FIFO", [](const fs::path& f) {
             fs::remove(f / "bridge.port");
             ASSERT_EQ(::mkfifo((f / "bridge.port").c_str(), 0600), 0);
         },
         "refusing {folder}/bridge.port: not a regular file"},
        {"no port file", [](const fs::path& f) { fs::remove(f / "bridge.port"); }, "no bridge port in {folder}/bridge.port"},
        {"no token file", [](const fs::path& f) { fs::remove(f / "bridge.token"); },
         "no bridge token in {folder}/bridge.token"},
        {"port out of range", [](const fs::path& f) { write(f / "bridge.port", "70000", 0600); },
         "no bridge port in {folder}/bridge.port"},
        {"blank token", [](const fs::path& f) { write(f / "bridge.token", " \n", 0600); },
         "no bridge token in {folder}/bridge.token"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && ::geteuid() != 0) continue;  // only root can give a file away
        ScratchFolder scratch;
        const fs::path& folder = scratch.path();
        write(folder / "bridge.port", "48801\n", 0600);
        write(folder / "bridge.token", kToken, 0600);
        c.spoil(folder);

        auto target = loopback_target(folder);
        if (c.error.empty()) {
            ASSERT_TRUE(std::holds_alternative<LoopbackTarget>(target)) << std::get<Exit>(target).message;
            EXPECT_EQ(std::get<LoopbackTarget>(target).port, 48801);
            EXPECT_EQ(std::get<LoopbackTarget>(target).token, kToken);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<Exit>(target));
        std::string expected = c.error;
        expected.replace(expected.find("{folder}"), 8, folder.string());
        EXPECT_EQ(std::get<Exit>(target).message, expected);
        EXPECT_EQ(std::get<Exit>(target).code, kExitFailure);
    }
}

}  // namespace
}  // namespace zefra::companion
