#include "base/line_reader.h"

#include <cerrno>
#include <iostream>
#include <streambuf>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/capped_line.h"
#include "base/unix_file.h"

namespace {

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

int readDescriptorByte(int fd) {
    unsigned char byte = 0;
    for (;;) {
        const ssize_t n = ::read(fd, &byte, 1);
        if (n == 1) return byte;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && wouldBlock(errno)) {
            waitForDescriptor(fd, POLLIN);
            continue;
        }
        return -1;
    }
}

}  // namespace

int readStreamByte(std::FILE* file) {
    for (;;) {
        errno = 0;
        const int c = std::getc(file);
        if (c != EOF) return c;
        const int error = errno;
        if (std::feof(file) || !std::ferror(file) || (error != EINTR && !wouldBlock(error))) return -1;
        // Nothing was consumed: the stream's error mark goes and the read is tried again.
        std::clearerr(file);
        if (error != EINTR) waitForDescriptor(::fileno(file), POLLIN);
    }
}

LineReader::LineReader(int descriptor) : fd(descriptor) {}

LineReader::LineReader(std::FILE* stream) : file(stream) {}

int LineReader::nextByte() { return file != nullptr ? readStreamByte(file) : readDescriptorByte(fd); }

LineResult LineReader::readLine(std::size_t maxLength) {
    if (flushBeforeRead) std::cout.flush();
    LineResult result;
    bool tooLong = false;
    const CappedLineEnd end = collectCappedLine([this] { return nextByte(); }, maxLength, result.text, tooLong);
    result.status = end == CappedLineEnd::NONE ? LineStatus::EndOfInput
                    : tooLong                  ? LineStatus::TooLong
                                               : LineStatus::Line;
    return result;
}

namespace {

// std::cin's buffer: like the library's buffer synchronised with stdio it
// holds nothing (a byte looked at is pushed back into the C stream), but it
// reads through readStreamByte.
class StandardInputBuf : public std::streambuf {
protected:
    int_type underflow() override {
        const int c = readStreamByte(stdin);
        if (c < 0) return traits_type::eof();
        std::ungetc(c, stdin);
        return c;
    }
    int_type uflow() override {
        const int c = readStreamByte(stdin);
        return c < 0 ? traits_type::eof() : c;
    }
    int_type pbackfail(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::eof();
        return std::ungetc(traits_type::to_char_type(c), stdin) == EOF ? traits_type::eof() : c;
    }
};

}  // namespace

void makeStandardInputUnbuffered() {
    static bool done = false;
    if (done) return;
    done = true;
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    // Never destroyed: std::cin may be read until the program's very end.
    static StandardInputBuf* const inputBuf = new StandardInputBuf;
    std::cin.rdbuf(inputBuf);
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

namespace {

// The poll events of fd right now (0 when poll fails or nothing is pending).
short pollEvents(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 ? p.revents : 0;
}

}  // namespace

bool inputWaiting(int fd) {
    int available = 0;
    if (::ioctl(fd, FIONREAD, &available) == 0) return available > 0;
    // Without a byte count poll is the only test, but it calls /dev/null and a
    // hung-up terminal readable although they only ever give end of file.
    struct stat64 info {};
    if (::fstat64(fd, &info) != 0 || isNullDevice(info)) return false;
    const short events = pollEvents(fd);
    if (events & (POLLHUP | POLLERR | POLLNVAL)) return false;
    return (events & POLLIN) != 0;
}

bool inputEnded(int fd) {
    struct stat64 info {};
    if (::fstat64(fd, &info) != 0) return false;
    int available = 0;
    if (::ioctl(fd, FIONREAD, &available) == 0) {
        if (available > 0) return false;
        // Readable with nothing to read is an end of file: a regular file read
        // to its end, a pipe or socket whose writer has gone, an end of file
        // typed at a terminal.
        return (pollEvents(fd) & (POLLIN | POLLHUP | POLLERR)) != 0;
    }
    if (isNullDevice(info)) return true;
    // No byte count (a hung-up terminal refuses the request): only a hang-up
    // or an error tells an end from data.
    return (pollEvents(fd) & (POLLHUP | POLLERR)) != 0;
}

bool inputWaiting() {
    // Once the end of standard input was read nothing more will come, even where
    // poll would call the descriptor readable.
    if (std::feof(stdin)) return false;
    return inputWaiting(STDIN_FILENO);
}

bool inputEnded() { return std::feof(stdin) || inputEnded(STDIN_FILENO); }
