#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "file_write.h"
#include "private_file.h"

namespace zefra::companion {
namespace {

std::string octal_mode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::variant<std::string, FileRefused> read_private_file(const std::filesystem::path& path) {
    const std::string name = path.string();
    // O_NONBLOCK: a planted FIFO must not hang the open; the type check below refuses it.
    Fd fd(::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        const int error = errno;
        if (error == ELOOP) return FileRefused{false, "refusing " + name + ": it is a symbolic link"};
        return FileRefused{true, "cannot open " + name + ": " + std::strerror(error)};
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return FileRefused{false, "cannot check " + name + ": " + std::strerror(errno)};
    if (!S_ISREG(st.st_mode)) return FileRefused{false, "refusing " + name + ": not a regular file"};
    if (st.st_uid != ::geteuid())
        return FileRefused{false, "refusing " + name + ": owned by uid " + std::to_string(st.st_uid) +
                                      ", not by this user (uid " + std::to_string(::geteuid()) + ")"};
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return FileRefused{false, "refusing " + name + ": writable by group or others (mode " + octal_mode(st.st_mode) + ")"};

    std::string content;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return FileRefused{false, "cannot read " + name + ": " + std::strerror(errno)};
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
        if (content.size() > std::size_t{64} * 1024) return FileRefused{false, "refusing " + name + ": too large"};
    }
    return content;
}

// The bridge's own private write (a temporary file created 0600, renamed over the old one), in a
// folder only the user can enter.
std::optional<std::string> write_private_file(const std::filesystem::path& path, std::string_view content) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return "cannot create " + path.parent_path().string() + ": " + ec.message();
    if (!path.parent_path().empty()) ::chmod(path.parent_path().c_str(), 0700);
    if (auto failed = bridge::replace_private_file(path, content)) return "cannot write " + path.string() + ": " + failed.message();
    return std::nullopt;
}

}  // namespace zefra::companion
