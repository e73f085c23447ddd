#include "base/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// Every step below either makes progress or finds another writer; a few
// rounds are enough unless something other than an engine keeps changing
// the name.
constexpr int CLAIM_ATTEMPTS = 8;

enum class Claim { CLEARED, CHANGED, HELD, REFUSED };

// A regular file at the temporary's name: a live writer's (locked) or the
// leftover of a killed run, which is removed while its lock is held, so that
// no other writer can take it at the same moment.
Claim removeStaleTemporary(const std::string& name) {
    // Not blocking, and no link followed: whatever stands there now is what
    // is looked at.
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_LARGEFILE;
    int fd = ::open(name.c_str(), O_WRONLY | flags);
    if (fd < 0 && errno == EACCES) fd = ::open(name.c_str(), O_RDONLY | flags);
    if (fd < 0) return errno == EACCES ? Claim::REFUSED : Claim::CHANGED;
    UnixFile held(fd);
    struct stat64 status{};
    if (::fstat64(fd, &status) != 0 || !S_ISREG(status.st_mode)) return Claim::CHANGED;
    if (tryLockExclusive(fd) == LockResult::BUSY) return Claim::HELD;
    // A writer may have renamed it, or another engine removed it, meanwhile.
    if (!isFileAtName(fd, name)) return Claim::CHANGED;
    if (::unlink(name.c_str()) != 0) return Claim::REFUSED;
    return Claim::CLEARED;
}

// Anything other than a regular file at the temporary's name (a link, a pipe)
// is no writer's and is removed. Two engines must not both remove a name:
// the second would remove the temporary the first has just created. So the
// name is handled under a short lock on the directory; a directory that
// cannot be locked refuses the write.
Claim removeForeignEntry(const std::string& name) {
    const int dirFd = ::open(directoryOf(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return Claim::REFUSED;
    UnixFile directory(dirFd);
    if (lockExclusiveBriefly(dirFd) == LockResult::BUSY) return Claim::HELD;
    struct stat64 status{};
    if (::lstat64(name.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return Claim::CHANGED;
    // A directory cannot be removed; the exclusive create then fails on it
    // in every round.
    ::unlink(name.c_str());
    return Claim::CLEARED;
}

// The temporary, created afresh and locked; -1 when another writer holds it
// (then `held` is set) or it cannot be created.
int claimTemporary(const std::string& name, bool& held) {
    held = false;
    for (int attempt = 0; attempt < CLAIM_ATTEMPTS; ++attempt) {
        struct stat64 status{};
        Claim claim = Claim::CLEARED;
        if (::lstat64(name.c_str(), &status) == 0)
            claim = S_ISREG(status.st_mode) ? removeStaleTemporary(name) : removeForeignEntry(name);
        else if (errno != ENOENT)
            return -1;
        held = claim == Claim::HELD;
        if (held || claim == Claim::REFUSED) return -1;
        if (claim == Claim::CHANGED) continue;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_LARGEFILE, 0666);
        // Another writer created it first (or a directory stands there): the
        // next round looks at what it is.
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return -1;
        // Between the create and the lock another writer may have taken the
        // new file for a leftover; then it is that writer's now.
        if (tryLockExclusive(fd) == LockResult::BUSY || !isFileAtName(fd, name)) {
            ::close(fd);
            held = true;
            return -1;
        }
        return fd;
    }
    return -1;
}

}  // namespace

ReplacingFile::~ReplacingFile() { discard(); }

bool ReplacingFile::open(const std::string& path) {
    discard();
    held = false;
    target = resolveLinks(path);
    if (target.empty()) return false;
    // The 64-bit call: in the 32-bit build a plain stat fails on a file
    // system whose inode numbers do not fit 32 bits.
    struct stat64 old{};
    replacesExisting = ::stat64(target.c_str(), &old) == 0;
    if (replacesExisting) {
        // Renaming over a directory, a device or a pipe would destroy it
        // rather than fill it; a file the user may not write stays theirs.
        if (!S_ISREG(old.st_mode)) return false;
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return false;
        mode = std::uint32_t(old.st_mode & 07777);
        owner = std::uint32_t(old.st_uid);
        group = std::uint32_t(old.st_gid);
    }
    const std::string name = temporaryFor(target);
    const int fd = claimTemporary(name, held);
    if (fd < 0) return false;
    file = UnixFile(fd);
    temporary = name;
    lock = UnixFile(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!lock.isOpen()) {
        // Removed while the written descriptor still holds the lock.
        ::unlink(temporary.c_str());
        temporary.clear();
        file.close();
        return false;
    }
    return true;
}

ReplacingFile::Commit ReplacingFile::commit() {
    const int fd = file.descriptor();
    if (replacesExisting) {
        // The owner first: giving a file away clears its set-id bits, which
        // the mode then puts back. Only root may give a file away; anyone
        // else keeps the new file as their own.
        if (::fchown(fd, uid_t(owner), gid_t(group)) != 0 && ::fchown(fd, uid_t(-1), gid_t(group)) != 0) {
            // The new file stays the user's own.
        }
        if (::fchmod(fd, mode_t(mode)) != 0) file.markFailed();
    }
    // On disk before it takes the old file's place.
    if (fd >= 0 && ::fsync(fd) != 0) file.markFailed();
    if (!file.close()) {
        discard();
        return Commit::WRITE_FAILED;
    }
    if (beforeRename != nullptr) beforeRename(temporary);
    // Only this writer's own temporary is put in place.
    if (!isFileAtName(lock.descriptor(), temporary) || std::rename(temporary.c_str(), target.c_str()) != 0) {
        discard();
        return Commit::RENAME_FAILED;
    }
    temporary.clear();
    lock.close();
    return Commit::REPLACED;
}

void ReplacingFile::discard() {
    file.close();
    // Removed while the lock is held, and only while the name is still this
    // writer's temporary.
    if (!temporary.empty() && lock.isOpen() && isFileAtName(lock.descriptor(), temporary))
        ::unlink(temporary.c_str());
    temporary.clear();
    lock.close();
}
