/*
 * Wraps a read-only descriptor in a streambuf (InputFile::Buffer). Sequential reads come from a 64
 * KiB buffer, or from one string after readWhole, and positional reads go through pread. Every
 * system read passes through readSystem, which retries on EINTR and lets injectReadFailure make
 * one chosen read fail. A failure sets a flag that stays set and ends the stream as the end of
 * file would; readCappedLine checks that flag and drops a half line. InputFile owns the Buffer,
 * the Buffer owns the descriptor, and the device and inode taken at open are kept for identity
 * checks.
 */
#include "base/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/capped_line.h"

namespace {

constexpr std::size_t READ_BUFFER_SIZE = std::size_t(1) << 16;

// Counts down once per system read; the read that brings it to zero fails, and the counter then
// stays at zero. Example: injectReadFailure(3) lets two reads through and fails the third.
int readsUntilInjectedFailure = 0;

// read(2) or pread(2), across interrupting signals, with the test seam in front.
ssize_t readSystem(int descriptor, void* bytes, std::size_t count, std::int64_t offset) {
    if (readsUntilInjectedFailure > 0 && --readsUntilInjectedFailure == 0) {
        errno = EIO;
        return -1;
    }
    for (;;) {
        const ssize_t n = offset < 0 ? ::read(descriptor, bytes, count) : ::pread64(descriptor, bytes, count, offset);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

bool identityOfStatus(const struct stat64& status, FileIdentity& identity) {
    identity.device = std::uint64_t(status.st_dev);
    identity.inode = std::uint64_t(status.st_ino);
    // Always true, so it can close an && chain after a successful stat.
    return true;
}

// What a closed file reads: nothing.
class EmptyBuffer : public std::streambuf {};

}  // namespace

void injectReadFailure(int nthRead) { readsUntilInjectedFailure = nthRead > 0 ? nthRead : 0; }

// The 64-bit calls: in the 32-bit build a plain stat fails on a file system
// whose inode numbers or sizes do not fit 32 bits.
bool identityOfDescriptor(int descriptor, FileIdentity& identity) {
    struct stat64 status{};
    return descriptor >= 0 && ::fstat64(descriptor, &status) == 0 && identityOfStatus(status, identity);
}

bool identityOfName(const std::string& name, FileIdentity& identity) {
    struct stat64 status{};
    return ::stat64(name.c_str(), &status) == 0 && identityOfStatus(status, identity);
}

std::string readErrorMessage(const std::string& name) { return "Couldn't read '" + name + "'."; }

// ---------------------------------------------------------------------------
// The descriptor and its read buffer

class InputFile::Buffer : public std::streambuf {
public:
    explicit Buffer(int fd) : descriptor(fd) {}
    // The Buffer owns the descriptor, so resetting it (as InputFile::close does) closes the file.
    ~Buffer() override { ::close(descriptor); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    int fd() const { return descriptor; }
    bool failed() const { return readFailure; }

    void readWhole() {
        if (inMemory) return;
        // What the buffer holds already comes first.
        std::string text;
        // Bytes already fetched but not yet consumed are kept, so reading resumes exactly where it
        // stopped. gptr is null before the first read and after the end.
        if (gptr() != nullptr) text.assign(gptr(), std::size_t(egptr() - gptr()));
        char chunk[8192];
        while (!atEnd) {
            const ssize_t n = readSystem(descriptor, chunk, sizeof chunk, -1);
            if (n > 0) {
                text.append(chunk, std::size_t(n));
            } else {
                atEnd = true;
                if (n < 0) readFailure = true;
            }
        }
        // From here on, underflow only reports the end, so the reader sees what the file held at
        // this call and nothing written later.
        whole = std::move(text);
        storage.reset();
        inMemory = true;
        setg(whole.data(), whole.data(), whole.data() + whole.size());
    }

    // Positional reads leave the sequential position alone. Short reads are repeated until count
    // bytes are read, the end is reached (fewer are returned) or an error occurs (-1, with the
    // failure flag set).
    std::int64_t readAt(std::int64_t offset, void* bytes, std::size_t count) {
        std::size_t done = 0;
        while (done < count) {
            const ssize_t n =
                readSystem(descriptor, static_cast<char*>(bytes) + done, count - done, offset + std::int64_t(done));
            if (n < 0) {
                readFailure = true;
                return -1;
            }
            if (n == 0) break;
            done += std::size_t(n);
        }
        return std::int64_t(done);
    }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (atEnd || inMemory) return traits_type::eof();
        // Storage is allocated on the first sequential read, so a file used only through readAt
        // never holds the 64 KiB buffer.
        if (!storage) storage = std::make_unique<char[]>(READ_BUFFER_SIZE);
        const ssize_t n = readSystem(descriptor, storage.get(), READ_BUFFER_SIZE, -1);
        // Zero and an error both end the stream for good: atEnd stops every later read, so a
        // failed read is never retried.
        if (n <= 0) {
            atEnd = true;
            if (n < 0) readFailure = true;
            setg(nullptr, nullptr, nullptr);
            return traits_type::eof();
        }
        setg(storage.get(), storage.get(), storage.get() + n);
        return traits_type::to_int_type(*gptr());
    }

private:
    int descriptor;
    std::unique_ptr<char[]> storage;
    std::string whole;
    bool inMemory = false;
    bool atEnd = false;
    bool readFailure = false;
};

// ---------------------------------------------------------------------------
// InputFile

InputFile::InputFile() = default;
InputFile::~InputFile() = default;

bool InputFile::open(const std::string& path) {
    close();
    // The name first, then the open descriptor (the header says why).
    struct stat64 status{};
    if (::stat64(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_LARGEFILE);
    if (fd < 0) return false;
    // The descriptor's own status decides, so a name swapped after the stat is still checked. The
    // descriptor is closed here because no Buffer owns it yet.
    if (::fstat64(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return false;
    }
    // The flag was for the open only; reads wait for the file as usual.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // Identity comes from the fstat of the file actually open, for isFile and isFileAt.
    identityOfStatus(status, openIdentity);
    input = std::make_unique<Buffer>(fd);
    return true;
}

bool InputFile::isOpen() const { return input != nullptr; }

void InputFile::close() {
    input.reset();
    // Identity is zeroed on close; isFile and isFileAt also test isOpen, so a zeroed identity
    // never matches.
    openIdentity = FileIdentity{};
}

bool InputFile::isFile(int descriptor) const {
    FileIdentity other;
    return isOpen() && identityOfDescriptor(descriptor, other) && other == openIdentity;
}

bool InputFile::isFileAt(const std::string& name) const {
    FileIdentity other;
    return isOpen() && identityOfName(name, other) && other == openIdentity;
}

void InputFile::readWhole() {
    if (input) input->readWhole();
}

std::streambuf& InputFile::buffer() {
    // A closed file reads as an empty one.
    static EmptyBuffer empty;
    return input ? static_cast<std::streambuf&>(*input) : empty;
}

std::size_t InputFile::read(void* bytes, std::size_t count) {
    return std::size_t(buffer().sgetn(static_cast<char*>(bytes), std::streamsize(count)));
}

std::int64_t InputFile::size() const {
    struct stat64 status{};
    // fstat is called each time, so a file that grows while open reports its new size.
    if (!input || ::fstat64(input->fd(), &status) != 0) return -1;
    return std::int64_t(status.st_size);
}

std::int64_t InputFile::readAt(std::int64_t offset, void* bytes, std::size_t count) {
    return input ? input->readAt(offset, bytes, count) : -1;
}

bool InputFile::readFailed() const { return input && input->failed(); }

// ---------------------------------------------------------------------------

bool readCappedLine(InputFile& file, std::string& line, bool& tooLong) {
    std::streambuf& in = file.buffer();
    // At the end sbumpc returns eof (-1), the negative value that collectCappedLine takes as end
    // of input.
    const CappedLineEnd end = collectCappedLine([&in] { return int(in.sbumpc()); }, MAX_TEXT_LINE, line, tooLong);
    // A line cut short by a failing read is no line.
    if (end == CappedLineEnd::END_OF_INPUT && file.readFailed()) {
        line.clear();
        tooLong = false;
        return false;
    }
    // A last line without "\n" still counts when no read failed; only NONE, input that had already
    // ended, gives false.
    return end != CappedLineEnd::NONE;
}
