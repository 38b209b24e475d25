#pragma once
// Replacing the program's own executable on Linux: the new file is staged beside the target (so
// the final rename stays on one file system and is atomic), the current file is kept as
// "<name>.previous", and every step either leaves the old file in place or the new one whole.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace zefra::updater {

// The system calls the swap makes, replaceable so that tests can fail any one of them.
struct FileOps {
    int (*write)(int fd, const void* data, std::size_t size);  // bytes written or -1
    int (*fsync)(int fd);
    int (*fchmod)(int fd, unsigned mode);
    int (*link)(const char* from, const char* to);
    int (*rename)(const char* from, const char* to);
};
const FileOps& system_file_ops();

// Error text when the user cannot replace files in the target's folder (a system package):
// checked before anything is downloaded.
std::optional<std::string> check_replaceable(const std::filesystem::path& target);

// Removes what an interrupted install left beside the target (staged files). Returns how many.
int remove_leftovers(const std::filesystem::path& target);

// The staged file's name pattern: hidden, and tied to the target's name.
std::string staged_prefix(const std::filesystem::path& target);

// A new version of `target`, written piece by piece into a private (0600) file in its folder.
// Dropped without a commit, the staged file is removed.
class StagedFile {
public:
    static std::variant<StagedFile, std::string> create(const std::filesystem::path& target,
                                                        const FileOps& ops = system_file_ops());
    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&&) = delete;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile();

    std::optional<std::string> write(const void* data, std::size_t size);
    // Flushes, makes the file executable (0755), keeps the current target as "<name>.previous"
    // (a hard link), renames the staged file over the target and flushes the folder.
    std::optional<std::string> commit();

    const std::filesystem::path& path() const { return path_; }

private:
    StagedFile(std::filesystem::path target, std::filesystem::path path, int fd, const FileOps& ops)
        : target_(std::move(target)), path_(std::move(path)), fd_(fd), ops_(&ops) {}
    void discard();

    std::filesystem::path target_;
    std::filesystem::path path_;
    int fd_ = -1;
    const FileOps* ops_;
    bool committed_ = false;
};

}  // namespace zefra::updater
