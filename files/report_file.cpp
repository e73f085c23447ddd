#include "files/report_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool ReportFile::open(const std::string& path, Mode mode) {
    created = false;
    targetPath = resolveLinks(path);
    if (targetPath.empty()) return false;
    // Not blocking: opening a pipe for writing waits for a reader, forever
    // when there is none; without one the open fails instead.
    const int flags = O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_LARGEFILE | (mode == Mode::APPEND ? O_APPEND : 0);
    int fd = ::open(targetPath.c_str(), flags);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(targetPath.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        created = fd >= 0;
    }
    if (fd < 0) return false;
    // Writes then wait for a slow reader like those of any other file.
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    file = UnixFile(fd);
    return true;
}

void ReportFile::empty() {
    struct stat64 status{};
    if (::fstat64(file.descriptor(), &status) != 0) {
        file.markFailed();
        return;
    }
    if (S_ISREG(status.st_mode) && ::ftruncate64(file.descriptor(), 0) != 0) file.markFailed();
}

void ReportFile::removeIfCreated() {
    file.close();
    if (created) ::unlink(targetPath.c_str());
    created = false;
}
