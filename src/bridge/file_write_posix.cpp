#include "file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

namespace zefra::bridge {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

std::error_code write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::error_code write_and_rename(const std::filesystem::path& path, std::string_view content, mode_t mode) {
    static std::atomic<unsigned> counter{0};
    std::string tmp = path.string() + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
    // O_EXCL: never write through a file or link someone else planted under the temporary name.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return last_error();
    std::error_code ec;
    // The umask may have narrowed the mode further; for private files make sure it is exact.
    if (mode == 0600 && ::fchmod(fd, 0600) != 0) ec = last_error();
    if (!ec) ec = write_all(fd, content);
    if (::close(fd) != 0 && !ec) ec = last_error();
    if (!ec && ::rename(tmp.c_str(), path.c_str()) != 0) ec = last_error();
    if (ec) ::unlink(tmp.c_str());
    return ec;
}

}  // namespace

std::error_code replace_file(const std::filesystem::path& path, std::string_view content) {
    return write_and_rename(path, content, 0644);
}

std::error_code replace_private_file(const std::filesystem::path& path, std::string_view content) {
    return write_and_rename(path, content, 0600);
}

void restrict_new_private_file(const std::filesystem::path&, const Log&) {}

void tighten_private_file(const std::filesystem::path& path, const Log& log) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        if (S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) {
            char old_mode[8];
            std::snprintf(old_mode, sizeof old_mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
            if (::fchmod(fd, 0600) == 0)
                log(format_line("[bridge] token con permisos {} demasiado abiertos; ajustados a 0600: {}", old_mode,
                                path.string()));
            else
                log(format_line("[bridge] no pude restringir permisos del token {}: {}", path.string(),
                                last_error().message()));
        }
        if (st.st_uid != ::geteuid())
            log(format_line("[bridge] el token {} pertenece a otro usuario (uid {})", path.string(), st.st_uid));
    }
    ::close(fd);
}

}  // namespace zefra::bridge
