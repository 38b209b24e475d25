/*
 * Swaps a program's executable for a new one by filling a sibling file and renaming it over the
 * target. create() opens the staged file, write() fills it in pieces, and commit() flushes it,
 * links the old program aside and renames. A failed step in commit() and the destructor both end
 * in discard(), which closes and unlinks. fd_ and committed_ carry the state between them: with an
 * fd_ of -1, write() and commit() refuse to run.
 */
#include "updater/file_swap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace zefra::updater {
namespace fs = std::filesystem;

namespace {

int sys_write(int fd, const void* data, std::size_t size) {
    return static_cast<int>(::write(fd, data, size));
}
int sys_fsync(int fd) { return ::fsync(fd); }
int sys_fchmod(int fd, unsigned mode) { return ::fchmod(fd, static_cast<mode_t>(mode)); }
int sys_link(const char* from, const char* to) { return ::link(from, to); }
int sys_rename(const char* from, const char* to) { return ::rename(from, to); }

std::string failure(const char* what, const fs::path& path, int error) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

// A bare name such as "zefra" has an empty parent path, which names no folder, so "." stands in
// for it.
fs::path folder_of(const fs::path& target) {
    fs::path folder = target.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

fs::path previous_of(const fs::path& target) {
    fs::path p = target;
    p += ".previous";
    return p;
}

}  // namespace

const FileOps& system_file_ops() {
    static const FileOps ops{sys_write, sys_fsync, sys_fchmod, sys_link, sys_rename};
    return ops;
}

// "/opt/app/zefra" gives ".zefra.update-". create() and remove_leftovers() share this prefix, or
// leftovers would not be found.
std::string staged_prefix(const fs::path& target) { return "." + target.filename().string() + ".update-"; }

std::optional<std::string> check_replaceable(const fs::path& target) {
    const fs::path folder = folder_of(target);
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return "the installed program " + target.string() + " is not a file this program can replace";
    // dpkg and rpm own /usr outside /usr/local, even for root.
    const std::string absolute = fs::absolute(target).lexically_normal().string();
    // The closing slashes matter: "/usr/bin/x" is refused, "/usr/local/bin/x" goes on to the
    // access test, and "/usrdata/x" is not mistaken for /usr.
    const bool system_owned = absolute.rfind("/usr/", 0) == 0 && absolute.rfind("/usr/local/", 0) != 0;
    // Creating and renaming entries takes write and search permission on the folder, not on the
    // program file.
    if (system_owned || ::access(folder.c_str(), W_OK | X_OK) != 0)
        return "the program is installed in " + folder.string() +
               ", a folder of the system's packages or one this user cannot write: update it through the system's package manager";
    return std::nullopt;
}

int remove_leftovers(const fs::path& target) {
    const std::string prefix = staged_prefix(target);
    std::error_code ec;
    int removed = 0;
    for (const auto& entry : fs::directory_iterator(folder_of(target), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0 || !entry.is_regular_file(ec)) continue;
        if (fs::remove(entry.path(), ec)) ++removed;
    }
    return removed;
}

std::variant<StagedFile, std::string> StagedFile::create(const fs::path& target, const FileOps& ops) {
    std::string pattern = (folder_of(target) / (staged_prefix(target) + "XXXXXX")).string();
    // mkostemp writes the chosen name over the X characters, so it needs a writable copy ending in
    // zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemp opens 0600: nobody else reads or swaps the file while it is unverified.
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return failure("cannot create the update file in", folder_of(target), errno);
    // The object keeps a pointer to `ops`, so the table must outlive it.
    return StagedFile(target, fs::path(name.data()), fd, ops);
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)),
      path_(std::move(other.path_)),
      fd_(other.fd_),
      ops_(other.ops_),
      committed_(other.committed_) {
    other.fd_ = -1;
    other.committed_ = true;  // nothing left for the moved-from object to remove
}

StagedFile::~StagedFile() { discard(); }

// Can run twice, after a failed commit and from the destructor; the reset fd_ and committed_ make
// the second run do nothing.
void StagedFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!committed_) ::unlink(path_.c_str());
    committed_ = true;
}

std::optional<std::string> StagedFile::write(const void* data, std::size_t size) {
    if (fd_ < 0) return "the update file is closed";
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        // write may take only part: if 60 of 100 bytes go out, the next turn sends the remaining
        // 40.
        int n = ops_->write(fd_, p, size);
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 sets no errno; it is reported as a full disk instead of looping forever.
        if (n <= 0) return failure("cannot write", path_, n < 0 ? errno : ENOSPC);
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return std::nullopt;
}

std::optional<std::string> StagedFile::commit() {
    if (fd_ < 0) return "the update file is closed";
    auto fail = [this](const char* what, const fs::path& path) {
        // The text takes errno first, because close and unlink in discard() may change it.
        std::string error = failure(what, path, errno);
        discard();
        return error;
    };
    // The contents must reach the disk before the rename, or a power loss could leave the target's
    // name on incomplete data.
    if (ops_->fsync(fd_) != 0) return fail("cannot flush", path_);
    if (ops_->fchmod(fd_, 0755) != 0) return fail("cannot make executable", path_);

    const fs::path previous = previous_of(target_);
    // link() refuses an existing name, so an older copy has to go first; having none (ENOENT) is
    // fine.
    if (::unlink(previous.c_str()) != 0 && errno != ENOENT) return fail("cannot remove", previous);
    if (ops_->link(target_.c_str(), previous.c_str()) != 0) return fail("cannot keep the current program as", previous);

    if (ops_->rename(path_.c_str(), target_.c_str()) != 0) return fail("cannot replace", target_);
    // After the rename path_ names nothing of ours, and the flag keeps discard() from unlinking
    // it.
    committed_ = true;
    ::close(fd_);
    fd_ = -1;

    // The rename is durable once the folder is flushed. The new file is in place either way, so a
    // failure here is not a failed install.
    int dir = ::open(folder_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ops_->fsync(dir);
        ::close(dir);
    }
    return std::nullopt;
}

}  // namespace zefra::updater
