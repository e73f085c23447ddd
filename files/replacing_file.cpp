#include "files/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

ReplacingFile::~ReplacingFile() { discard(); }

bool ReplacingFile::open(const std::string& path) {
    discard();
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
    // An earlier run's temporary, or a link someone put there: removing the
    // name never touches the file a link names. Whatever cannot be removed (a
    // directory) makes the exclusive create below fail.
    ::unlink(name.c_str());
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_LARGEFILE, 0666);
    if (fd < 0) return false;
    file = UnixFile(fd);
    temporary = name;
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
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        discard();
        return Commit::RENAME_FAILED;
    }
    temporary.clear();
    return Commit::REPLACED;
}

void ReplacingFile::discard() {
    file.close();
    if (temporary.empty()) return;
    ::unlink(temporary.c_str());
    temporary.clear();
}
