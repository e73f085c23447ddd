/*
 * Holds descriptor helpers for the file classes: waiting for readiness, writing whole buffers, and
 * a movable owner of one descriptor. UnixFile keeps a sticky failure flag, and its close reports
 * that flag together with close's own result. The rest resolves symbolic links, takes flock locks
 * with or without a short retry, and compares an open descriptor with what a name now points to.
 */
#include "base/unix_file.h"

#include <poll.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

void waitForDescriptor(int descriptor, short events) {
    pollfd p{descriptor, events, 0};
    // With a timeout of -1 the call waits until an event arrives, and an interrupted wait is
    // restarted.
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
}

bool writeWholly(int descriptor, const void* bytes, std::size_t count) {
    const char* p = static_cast<const char*>(bytes);
    // A partial write moves on: of 10 bytes, if 4 are written, the next call writes the other 6
    // from p + 4.
    while (count > 0) {
        const ssize_t n = ::write(descriptor, p, count);
        if (n > 0) {
            p += n;
            count -= std::size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A descriptor set non-blocking elsewhere is waited on for room, not treated as
            // failed.
            waitForDescriptor(descriptor, POLLOUT);
        } else {
            return false;
        }
    }
    return true;
}

UnixFile::~UnixFile() {
    if (fd >= 0) ::close(fd);
}

// The source is left with -1, so only one object closes the descriptor.
UnixFile::UnixFile(UnixFile&& other) noexcept : fd(other.fd), failed(other.failed) { other.fd = -1; }

UnixFile& UnixFile::operator=(UnixFile&& other) noexcept {
    if (this != &other) {
        if (fd >= 0) ::close(fd);
        fd = other.fd;
        failed = other.failed;
        other.fd = -1;
    }
    return *this;
}

void UnixFile::write(const void* bytes, std::size_t count) {
    // Once failed is set, no further write is tried.
    if (fd < 0 || failed || !writeWholly(fd, bytes, count)) failed = true;
}

bool UnixFile::close() {
    if (fd < 0) return false;
    // A file system may report a write it could not do only at the close.
    const bool closed = ::close(fd) == 0;
    // The descriptor is dropped whatever close returned, so the destructor never closes it again.
    fd = -1;
    return closed && !failed;
}

namespace {

// A chain of links longer than the system's own limit is a loop.
constexpr int MAX_LINK_DEPTH = 40;

// How long lockExclusiveBriefly waits: the holders it waits for keep the lock
// for a few system calls.
constexpr int BRIEF_LOCK_TRIES = 200;
// The brief lock waits at most about 200 × 5 ms, which is one second.
constexpr auto BRIEF_LOCK_PAUSE = std::chrono::milliseconds(5);

// Linux's null device: character device 1, 3.
constexpr unsigned NULL_DEVICE_MAJOR = 1;
constexpr unsigned NULL_DEVICE_MINOR = 3;

}  // namespace

std::string resolveLinks(const std::string& name) {
    fs::path path(name);
    for (int depth = 0; depth <= MAX_LINK_DEPTH; ++depth) {
        std::error_code ec;
        // A name that does not exist is not a link and is returned as it is.
        if (!fs::is_symlink(fs::symlink_status(path, ec))) return path.string();
        const fs::path link = fs::read_symlink(path, ec);
        if (ec) return std::string();
        // A relative target is taken from the link's folder: "a/l" pointing to "../b" gives
        // "a/../b".
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    return std::string();
}

std::string directoryOf(const std::string& path) {
    const std::string parent = fs::path(path).parent_path().string();
    // For example, "book.bin" gives ".".
    return parent.empty() ? std::string(".") : parent;
}

LockResult tryLockExclusive(int descriptor) {
    for (;;) {
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) return LockResult::LOCKED;
        if (errno == EINTR) continue;
        // Any error other than EWOULDBLOCK, such as a file system without flock, gives
        // UNSUPPORTED.
        return errno == EWOULDBLOCK ? LockResult::BUSY : LockResult::UNSUPPORTED;
    }
}

LockResult lockExclusiveBriefly(int descriptor) {
    for (int attempt = 1;; ++attempt) {
        const LockResult result = tryLockExclusive(descriptor);
        // The last attempt returns BUSY without sleeping.
        if (result != LockResult::BUSY || attempt == BRIEF_LOCK_TRIES) return result;
        std::this_thread::sleep_for(BRIEF_LOCK_PAUSE);
    }
}

bool isFileAtName(int descriptor, const std::string& name) {
    struct stat64 open{}, named{};
    // lstat64 does not follow a link, so only the entry at the name itself is compared with the
    // open file.
    if (::fstat64(descriptor, &open) != 0 || ::lstat64(name.c_str(), &named) != 0) return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool isNullDevice(const struct stat64& status) {
    return S_ISCHR(status.st_mode) && major(status.st_rdev) == NULL_DEVICE_MAJOR &&
           minor(status.st_rdev) == NULL_DEVICE_MINOR;
}
