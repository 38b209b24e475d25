/*
 * Exercises the swap on real files, with a temporary folder for each run of a scenario. The
 * commit, drop and failure tests get their staged file from stage(), then commit it or let it go
 * and read back contents, modes and the number of staged files. Failing system calls come from
 * altered FileOps tables. Sudden death is tried by killing a separate swap program after varied
 * delays.
 */
#include "updater/file_swap.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <variant>

namespace fs = std::filesystem;
using namespace zefra::updater;

namespace {

// A file that cannot be opened reads as an empty string, which differs from the contents the tests
// expect.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

unsigned mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    // st_mode also carries the file type; the mask leaves the permission bits, so a regular file
    // compares equal to 0755.
    return st.st_mode & 07777;
}

struct TempFolder {
    fs::path path;
    TempFolder() {
        // mkdtemp replaces the X characters in place, so the pattern has to be a string it may
        // change.
        std::string pattern = (fs::temp_directory_path() / "zefra-swap-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ec;
        // A test can leave the folder at 0555, and its entries cannot be removed until the owner
        // may write there again.
        fs::permissions(path, fs::perms::owner_all, ec);
        fs::remove_all(path, ec);
    }
};

// Counts names that begin with the staged prefix, ".zefra-doza.update-" for these targets, so the
// target and its ".previous" copy are left out.
int staged_count(const fs::path& target) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(target.parent_path()))
        if (e.path().filename().string().rfind(staged_prefix(target), 0) == 0) ++n;
    return n;
}

// If the write fails, the error is returned and the local StagedFile is destroyed, which removes
// its file. `ops` must outlive the result, which keeps a pointer to it.
std::variant<StagedFile, std::string> stage(const fs::path& target, const std::string& content, const FileOps& ops) {
    auto staged = StagedFile::create(target, ops);
    if (auto* file = std::get_if<StagedFile>(&staged))
        if (auto error = file->write(content.data(), content.size())) return *error;
    return staged;
}

}  // namespace

TEST(FileSwap, ReplacesTheTargetAndKeepsThePrevious) {
    TempFolder dir;
    const fs::path target = dir.path / "zefra-doza";
    write_file(target, "old program");
    fs::permissions(target, fs::perms(0755));
    // With an older copy under that name already, the test passes only if commit() removes it
    // before linking.
    write_file(dir.path / "zefra-doza.previous", "older program");

    auto staged = stage(target, "new program", system_file_ops());
    ASSERT_TRUE(std::holds_alternative<StagedFile>(staged)) << std::get<std::string>(staged);
    auto& file = std::get<StagedFile>(staged);
    EXPECT_EQ(mode_of(file.path()), 0600u) << "unverified bytes are private";
    EXPECT_EQ(file.commit(), std::nullopt);

    EXPECT_EQ(read_file(target), "new program");
    EXPECT_EQ(mode_of(target), 0755u);
    // The hard link still leads to the old file's data, since the rename only moved the target's
    // name to the new file.
    EXPECT_EQ(read_file(dir.path / "zefra-doza.previous"), "old program");
    EXPECT_EQ(staged_count(target), 0);
}

TEST(FileSwap, DroppedWithoutCommitLeavesNothing) {
    TempFolder dir;
    const fs::path target = dir.path / "zefra-doza";
    write_file(target, "old program");
    {
        auto staged = stage(target, "half a download", system_file_ops());
        ASSERT_TRUE(std::holds_alternative<StagedFile>(staged));
        // Shows that the staged file did exist, so the count of 0 after the scope is the
        // destructor's work.
        EXPECT_EQ(staged_count(target), 1);
    }
    EXPECT_EQ(staged_count(target), 0);
    EXPECT_EQ(read_file(target), "old program");
}

// Each system call of the swap failing in turn: the old program stays whole and in place, no
// staged file is left, and the error says what failed.
TEST(FileSwap, AFailureAtEveryStepLeavesTheOldFile) {
    struct Case {
        const char* step;
        FileOps ops;
        const char* message;
    };
    FileOps real = system_file_ops();
    // Copies the real table and changes one entry, so the steps before the failing one do run: in
    // the "link" case the file is first written, flushed and made executable.
    auto with = [&real](auto change) {
        FileOps ops = real;
        change(ops);
        return ops;
    };
    const Case cases[] = {
        {"write", with([](FileOps& o) { o.write = [](int, const void*, std::size_t) { errno = ENOSPC; return -1; }; }), "cannot write"},
        {"fsync", with([](FileOps& o) { o.fsync = [](int) { errno = EIO; return -1; }; }), "cannot flush"},
        {"fchmod", with([](FileOps& o) { o.fchmod = [](int, unsigned) { errno = EPERM; return -1; }; }), "cannot make executable"},
        {"link", with([](FileOps& o) { o.link = [](const char*, const char*) { errno = EMLINK; return -1; }; }), "cannot keep the current program"},
        {"rename", with([](FileOps& o) { o.rename = [](const char*, const char*) { errno = EXDEV; return -1; }; }), "cannot replace"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        TempFolder dir;
        const fs::path target = dir.path / "zefra-doza";
        write_file(target, "old program");
        fs::permissions(target, fs::perms(0755));

        std::string error;
        auto staged = stage(target, "new program", c.ops);
        // Only the "write" case ends here, because stage() already writes; the other four get a
        // StagedFile and fail in commit().
        if (auto* e = std::get_if<std::string>(&staged)) {
            error = *e;
        } else {
            auto result = std::get<StagedFile>(staged).commit();
            ASSERT_TRUE(result.has_value());
            error = *result;
        }
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        staged = std::string();  // drop the staged file as the updater does
        EXPECT_EQ(read_file(target), "old program");
        EXPECT_EQ(mode_of(target), 0755u);
        EXPECT_EQ(staged_count(target), 0);
    }
}

TEST(FileSwap, LeftoversOfAnInterruptedInstallAreRemoved) {
    TempFolder dir;
    const fs::path target = dir.path / "zefra-doza";
    write_file(target, "program");
    // Two names carry this target's prefix. The other program's file and the ".previous" copy lack
    // it, so the expected count is 2.
    write_file(dir.path / (staged_prefix(target) + "a1b2c3"), "half");
    write_file(dir.path / (staged_prefix(target) + "d4e5f6"), "half");
    write_file(dir.path / ".other.update-xyz", "someone else's");
    write_file(dir.path / "zefra-doza.previous", "kept");

    EXPECT_EQ(remove_leftovers(target), 2);
    EXPECT_TRUE(fs::exists(dir.path / ".other.update-xyz"));
    EXPECT_TRUE(fs::exists(dir.path / "zefra-doza.previous"));
    EXPECT_EQ(read_file(target), "program");
}

TEST(FileSwap, AFolderOfTheSystemOrOneTheUserCannotWriteIsRefused) {
    // The "/usr/" rule refuses this by its path alone, before write permission is asked about;
    // that is why root gets the same answer.
    EXPECT_NE(check_replaceable("/usr/bin/true"), std::nullopt) << "a packaged program, even for root";
    EXPECT_NE(check_replaceable("/nonexistent/zefra-doza"), std::nullopt);

    TempFolder dir;
    const fs::path target = dir.path / "zefra-doza";
    write_file(target, "program");
    EXPECT_EQ(check_replaceable(target), std::nullopt);

    // Root may write anywhere: the check runs as an ordinary user in a child.
    fs::permissions(dir.path, fs::perms(0755));
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which runs no destructors, so it does not delete the folder
    // the parent still uses.
    if (child == 0) {
        // Started as root, the child becomes user 65534, who cannot write to root's 0755 folder.
        // Started as an ordinary user, it owns the folder and has to take away its own write
        // permission. It exits with 3 if the user switch failed, 0 for the expected refusal and 1
        // otherwise.
        if (::getuid() == 0 && ::setuid(65534) != 0) ::_exit(3);
        if (::getuid() != 0) ::chmod(dir.path.c_str(), 0555);
        auto error = check_replaceable(target);
        ::_exit(error && error->find("package manager") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The swap killed at random moments, again and again: the target is always the old file or the
// new one, whole, and the next start clears what was left.
TEST(FileSwap, KilledAtAnyMomentLeavesTheOldOrTheNewFileWhole) {
    TempFolder dir;
    const fs::path target = dir.path / "zefra-doza";
    // 6 << 20 is 6291456 bytes. Both contents have this length, so size alone cannot tell them
    // apart, and a new file cut short would lack its closing "end".
    constexpr std::size_t kSize = std::size_t{6} << 20;
    const std::string old_content(kSize, 'o');
    const std::string new_content = std::string(kSize - 3, 'n') + "end";
    write_file(dir.path / "new", new_content);

    // The fixed seed repeats the same series of delays, each from 0 to 39999 microseconds, on
    // every run.
    std::mt19937 random(20270104);
    int saw_old = 0, saw_new = 0;
    for (int round = 0; round < 60; ++round) {
        // An earlier round may have left the new file in place, so each round starts from the old
        // contents again.
        write_file(target, old_content);
        std::string target_arg = target.string(), new_arg = (dir.path / "new").string();
        char* args[] = {const_cast<char*>(ZEFRA_SWAP_TOOL), target_arg.data(), new_arg.data(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, ZEFRA_SWAP_TOOL, nullptr, nullptr, args, environ), 0);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
        ::kill(pid, SIGKILL);
        // The child is reaped only after the kill, so the pid is still its own even if it finished
        // early, and the target is read once nothing can change it any more.
        int status = 0;
        ::waitpid(pid, &status, 0);

        const std::string now = read_file(target);
        ASSERT_TRUE(now == old_content || now == new_content) << "round " << round << ": " << now.size() << " bytes";
        (now == old_content ? saw_old : saw_new)++;
        // A kill before the rename can leave a staged file behind; this stands for the cleanup at
        // the next start.
        remove_leftovers(target);
        ASSERT_EQ(staged_count(target), 0);
    }
    // Both outcomes happened, or the kill times missed the swap entirely.
    EXPECT_GT(saw_old, 0);
    EXPECT_GT(saw_new, 0);
}
