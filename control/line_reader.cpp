#include "control/line_reader.h"

#include <cerrno>
#include <iostream>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

LineReader::LineReader(int descriptor) : fd(descriptor) {}

LineReader::LineReader(std::FILE* stream) : file(stream) {}

int LineReader::nextByte() {
    if (file != nullptr) {
        int c = std::getc(file);
        return c == EOF ? -1 : c;
    }
    unsigned char byte = 0;
    for (;;) {
        ssize_t n = ::read(fd, &byte, 1);
        if (n == 1) return byte;
        if (n < 0 && errno == EINTR) continue;
        return -1;
    }
}

LineResult LineReader::readLine(std::size_t maxLength) {
    if (flushBeforeRead) {
        std::cout.flush();
        std::fflush(stdout);
    }
    LineResult result;
    bool anyByte = false;
    bool overlong = false;
    for (;;) {
        int c = nextByte();
        if (c < 0) break;
        anyByte = true;
        if (c == '\n') break;
        // Keep one character beyond the limit: it may be the "\r" that is dropped.
        if (result.text.size() <= maxLength)
            result.text.push_back(char(c));
        else
            overlong = true;
    }
    if (!anyByte) {
        result.status = LineStatus::EndOfInput;
        return result;
    }
    if (!result.text.empty() && result.text.back() == '\r') result.text.pop_back();
    if (overlong || result.text.size() > maxLength) {
        result.status = LineStatus::TooLong;
        result.text.clear();
    } else {
        result.status = LineStatus::Line;
    }
    return result;
}

void makeStandardInputUnbuffered() {
    static bool done = false;
    if (done) return;
    done = true;
    std::setvbuf(stdin, nullptr, _IONBF, 0);
}

LineReader& getStandardInputReader() {
    makeStandardInputUnbuffered();
    static LineReader reader = [] {
        LineReader r(stdin);
        r.setFlushBeforeRead(true);
        return r;
    }();
    return reader;
}

bool inputWaiting(int fd) {
    int available = 0;
    if (::ioctl(fd, FIONREAD, &available) == 0) return available > 0;
    // Without a byte count select is the only test, but it calls /dev/null
    // readable although it only ever gives end of file.
    struct stat info {};
    if (::fstat(fd, &info) != 0) return false;
    if (S_ISCHR(info.st_mode) && major(info.st_rdev) == 1 && minor(info.st_rdev) == 3) return false;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    timeval zero{0, 0};
    return ::select(fd + 1, &readable, nullptr, nullptr, &zero) > 0;
}

namespace {

// An empty pipe or socket whose writer has gone will never fill again. A
// regular file at its end is not counted (a script's last command runs to
// completion).
bool writerHasGone(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))) return false;
    int available = 0;
    if (::ioctl(fd, FIONREAD, &available) != 0 || available > 0) return false;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

}  // namespace

bool inputWaiting() {
    // Once the end of standard input was read nothing more will come, even where
    // select would call the descriptor readable.
    if (std::feof(stdin)) return false;
    // A closed input stops a running search too, as a line would: otherwise a
    // ponder or an analysis never ends, and the loop never reads the end of
    // input that lets the program finish.
    return inputWaiting(STDIN_FILENO) || writerHasGone(STDIN_FILENO);
}
