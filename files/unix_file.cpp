/*
 * Owns one file descriptor, moved but never copied, whose writes keep going until every byte is
 * out and remember any failure so that close can report it. Also follows symbolic links from a
 * name to the path they finally reach.
 */
#include "files/unix_file.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

UnixFile::~UnixFile() {
    if (fd >= 0) ::close(fd);
}

// The moved-from object gets -1, so its destructor will not close the descriptor it gave away.
UnixFile::UnixFile(UnixFile&& other) noexcept : fd(other.fd), failed(other.failed) { other.fd = -1; }

UnixFile& UnixFile::operator=(UnixFile&& other) noexcept {
    if (this != &other) {
        // The held descriptor is closed before the other's is taken, or it would leak.
        if (fd >= 0) ::close(fd);
        fd = other.fd;
        failed = other.failed;
        other.fd = -1;
    }
    return *this;
}

void UnixFile::write(const void* bytes, std::size_t count) {
    if (fd < 0 || failed) {
        failed = true;
        return;
    }
    const char* p = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t n = ::write(fd, p, count);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure, so the loop cannot spin forever.
        if (n <= 0) {
            failed = true;
            return;
        }
        p += n;
        count -= std::size_t(n);
    }
}

bool UnixFile::close() {
    if (fd < 0) return false;
    // A file system may report a write it could not do only at the close.
    const bool closed = ::close(fd) == 0;
    // The descriptor is -1 even when close fails, so the destructor never closes it a second time.
    fd = -1;
    return closed && !failed;
}

namespace {

// A chain of links longer than the system's own limit is a loop.
constexpr int MAX_LINK_DEPTH = 40;

}  // namespace

std::string resolveLinks(const std::string& name) {
    fs::path path(name);
    // Depths 0 through 40 follow up to 41 links; a path still a link after that gives an empty
    // string.
    for (int depth = 0; depth <= MAX_LINK_DEPTH; ++depth) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(path, ec))) return path.string();
        const fs::path link = fs::read_symlink(path, ec);
        if (ec) return std::string();
        // A relative target is joined to the link's own directory: "d/x" pointing to "y" becomes
        // "d/y".
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    return std::string();
}
