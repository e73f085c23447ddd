// Reading a file: how every reader of the engine opens the files it is given
// (tavi.ini, FEN and position files, EPD suites, PGN files, books, the
// bitbase) and the capped line reader they share.
//
// Only a regular file is read. A FIFO or pipe would block the open or the
// first read until some writer comes, for good when none does; a terminal
// waits for a typist; a device such as /dev/zero never ends; a directory reads
// nothing. Anything but a regular file is refused like a missing one. A name
// that is plainly no regular file is not even opened (opening some devices
// does something), the open never blocks (a FIFO without a writer opens at
// once), and what decides is the open descriptor's own status: the file read
// is the file checked, whatever happens to the name meanwhile.
//
// A read error (EIO from a failing disk, a network or FUSE file system, a
// file under /proc) is never an end of file: the reading stops there, the
// file remembers the failure, and the reader reports it ("Couldn't read
// '<name>'.") instead of taking what it had read for the whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <streambuf>
#include <string>

// Which file an open descriptor or a name stands for.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The file open at the descriptor; false when there is none.
bool identityOfDescriptor(int descriptor, FileIdentity& identity);
// The file the name stands for, links followed; false when there is none.
bool identityOfName(const std::string& name, FileIdentity& identity);

// The message a reader gives for a read error.
std::string readErrorMessage(const std::string& name);

class InputFile {
public:
    InputFile();
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens a regular file for reading; an open file is closed first. False,
    // and nothing open, for a missing, unreadable or not regular file.
    bool open(const std::string& path);
    bool isOpen() const;
    void close();

    const FileIdentity& identity() const { return openIdentity; }
    // The open file is the one open at the descriptor (-1 is no file).
    bool isFile(int descriptor) const;
    // The name stands for the open file now.
    bool isFileAt(const std::string& name) const;

    // Reads the rest of the file now; the reading then goes on from memory.
    // For a file that the reading command itself writes (the engine's log, a
    // report it rewrites): the reader ends after what the file held.
    void readWhole();

    // Sequential reading: the buffer for the PGN lexer and the line reader.
    // Once it reached the end of the file or a read failed, it stays there.
    std::streambuf& buffer();
    // Up to count bytes from the buffer; fewer at the end or on a failure.
    std::size_t read(void* bytes, std::size_t count);

    // Random access for the book: the size now (-1 when it cannot be taken)
    // and the bytes at an offset; the count read, fewer at the end of the
    // file, -1 on a read error.
    std::int64_t size() const;
    std::int64_t readAt(std::int64_t offset, void* bytes, std::size_t count);

    // True once a read failed; the buffer then ends as at the end of the file.
    bool readFailed() const;

private:
    class Buffer;
    std::unique_ptr<Buffer> input;
    FileIdentity openIdentity;
};

// Longest line a suite, position or settings file may hold.
constexpr std::size_t MAX_TEXT_LINE = 64 * 1024;

// Reads one line capped at MAX_TEXT_LINE by the rule of base/capped_line.h (a
// longer line is read to its end, kept up to the cap and flagged too long).
// False at the end of the file, and on a read error (readFailed() tells
// which): a line cut short by a failing read is never handed on.
bool readCappedLine(InputFile& file, std::string& line, bool& tooLong);

// Test seam: the nth read of any input file from now on fails with EIO
// (0 clears it). Reads from memory after readWhole do not count.
void injectReadFailure(int nthRead);
