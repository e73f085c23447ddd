#include "base/in_place_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool InPlaceFile::open(const std::string& path, Mode mode) {
    file = UnixFile();
    created = false;
    held = false;
    targetPath = resolveLinks(path);
    if (targetPath.empty()) return false;
    // Not blocking: opening a pipe for writing waits for a reader, forever
    // when there is none; without one the open fails instead.
    const int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_LARGEFILE | (mode == Mode::APPEND ? O_APPEND : 0);
    int fd = ::open(targetPath.c_str(), flags);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(targetPath.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        created = fd >= 0;
    }
    if (fd < 0) return false;
    UnixFile opened(fd);
    struct stat64 status{};
    if (::fstat64(fd, &status) != 0) return false;
    fileKind = S_ISREG(status.st_mode) ? Kind::REGULAR : isNullDevice(status) ? Kind::NULL_DEVICE : Kind::OTHER;
    // Held from here on. It must still be the file at the name: a run that
    // was refused takes back a file it created, which another run may have
    // opened meanwhile.
    if (mode == Mode::REWRITE && fileKind == Kind::REGULAR) {
        held = tryLockExclusive(fd) == LockResult::BUSY;
        if (held || !isFileAtName(fd, targetPath)) {
            created = false;
            return false;
        }
    }
    // Writes then wait for a slow reader like those of any other file.
    const int fileFlags = ::fcntl(fd, F_GETFL);
    if (fileFlags >= 0) ::fcntl(fd, F_SETFL, fileFlags & ~O_NONBLOCK);
    file = std::move(opened);
    return true;
}

void InPlaceFile::empty() {
    if (fileKind == Kind::REGULAR && ::ftruncate64(file.descriptor(), 0) != 0) file.markFailed();
}

void InPlaceFile::appendWhole(const std::string& text) {
    if (!file.isOpen() || file.hasFailed()) {
        file.markFailed();
        return;
    }
    const int fd = file.descriptor();
    // Other engines append under the same short lock, so the end of the file
    // is where this text goes and nothing follows it when it is taken back.
    const bool guarded = fileKind == Kind::REGULAR && lockExclusiveBriefly(fd) == LockResult::LOCKED;
    struct stat64 before{};
    const bool sized = guarded && ::fstat64(fd, &before) == 0;
    ssize_t n = 0;
    do {
        n = ::write(fd, text.data(), text.size());
    } while (n < 0 && errno == EINTR);
    if (n != ssize_t(text.size())) {
        file.markFailed();
        if (n > 0 && sized && ::ftruncate64(fd, before.st_size) != 0) {
            // The cut text stays; the failure is reported all the same.
        }
    }
    if (guarded) ::flock(fd, LOCK_UN);
}

void InPlaceFile::removeIfCreated() {
    // Only while this open still holds the file it created.
    if (created && file.isOpen() && isFileAtName(file.descriptor(), targetPath)) ::unlink(targetPath.c_str());
    file.close();
    created = false;
}
