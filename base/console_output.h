// Standard output and standard error as the engine writes them: every byte
// reaches its descriptor, in order, also when the descriptor is non-blocking
// (shared with another program that set O_NONBLOCK on it). A write that would
// block waits for the descriptor; the C library's own stream buffers would drop
// the text instead.
//
// So once installConsoleOutput has run, everything the engine writes to
// descriptors 1 and 2 goes through std::cout and std::cerr (or writeWholly of
// base/unix_file.h); nothing writes through the C library's stdout or stderr.
#pragma once

#include <cstddef>
#include <streambuf>

// A stream buffer that holds what is written and writes it wholly to its
// descriptor when it is synchronised or full, and on a terminal also at the
// end of every line (the buffering the C library gives standard output).
// After a failed write it drops what it holds and reports failure from then
// on, as a failed C stream does.
class DescriptorOutputBuf : public std::streambuf {
public:
    explicit DescriptorOutputBuf(int fd);
    ~DescriptorOutputBuf() override;  // writes what is still held
    DescriptorOutputBuf(const DescriptorOutputBuf&) = delete;
    DescriptorOutputBuf& operator=(const DescriptorOutputBuf&) = delete;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    std::size_t heldCount() const;
    void emptyHeld();
    bool writeHeld();

    static constexpr std::size_t CAPACITY = 4096;
    int fd;
    // Line by line: no put area, every character comes to overflow, which
    // counts what it holds in lineHeld.
    bool lineBuffered;
    bool failed = false;
    std::size_t lineHeld = 0;
    char held[CAPACITY];
};

// Puts std::cout on descriptor 1 and std::cerr on descriptor 2 through such
// buffers for the rest of the run (their flags, unit buffering included, stay
// as they are). Call it first thing in main: at exit the buffers are written
// out and the streams get their own buffers back before the library's final
// flush of the standard streams.
void installConsoleOutput();
