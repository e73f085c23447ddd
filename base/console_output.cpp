/*
 * Swaps the buffers of the standard streams for DescriptorOutputBuf objects, which hold output and
 * pass it to writeWholly either in full 4096-byte blocks or, on a terminal, line by line. Line
 * mode keeps an empty put area, so every character goes through overflow. Block mode lets the base
 * class fill the area and writes only on overflow or sync.
 */
#include "base/console_output.h"

#include <iostream>

#include <unistd.h>

#include "base/unix_file.h"

DescriptorOutputBuf::DescriptorOutputBuf(int descriptor) : fd(descriptor), lineBuffered(::isatty(descriptor) == 1) {
    emptyHeld();
}

DescriptorOutputBuf::~DescriptorOutputBuf() { writeHeld(); }

std::size_t DescriptorOutputBuf::heldCount() const {
    return lineBuffered ? lineHeld : std::size_t(pptr() - pbase());
}

void DescriptorOutputBuf::emptyHeld() {
    lineHeld = 0;
    setp(held, lineBuffered ? held : held + CAPACITY);
}

bool DescriptorOutputBuf::writeHeld() {
    if (failed) return false;
    const std::size_t count = heldCount();
    if (count > 0 && !writeWholly(fd, held, count)) {
        failed = true;
        // Nothing held and no put area: every further character comes to
        // overflow and fails.
        lineHeld = 0;
        setp(nullptr, nullptr);
        return false;
    }
    emptyHeld();
    return true;
}

DescriptorOutputBuf::int_type DescriptorOutputBuf::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return writeHeld() ? traits_type::not_eof(c) : c;
    // In block mode this is reached when the put area is full: the held block goes out first, then
    // c starts the next one. After a failure writeHeld keeps returning false, so every character
    // is refused.
    if ((failed || heldCount() == CAPACITY) && !writeHeld()) return traits_type::eof();
    const char character = traits_type::to_char_type(c);
    if (!lineBuffered) {
        *pptr() = character;
        pbump(1);
        return c;
    }
    held[lineHeld++] = character;
    if (character == '\n' && !writeHeld()) return traits_type::eof();
    return c;
}

std::streamsize DescriptorOutputBuf::xsputn(const char* text, std::streamsize count) {
    if (!lineBuffered) return std::streambuf::xsputn(text, count);
    for (std::streamsize i = 0; i < count; ++i)
        if (traits_type::eq_int_type(overflow(traits_type::to_int_type(text[i])), traits_type::eof())) return i;
    return count;
}

int DescriptorOutputBuf::sync() { return writeHeld() ? 0 : -1; }

namespace {

// The two buffers and the ones they replaced. Built first thing in main, so it
// is destroyed after every other object of the engine has written its last.
struct ConsoleStreams {
    DescriptorOutputBuf out{STDOUT_FILENO};
    DescriptorOutputBuf err{STDERR_FILENO};
    // Members initialise in order, so both buffers exist before the streams point at them.
    std::streambuf* originalOut = std::cout.rdbuf(&out);
    std::streambuf* originalErr = std::cerr.rdbuf(&err);

    ~ConsoleStreams() {
        std::cout.flush();
        std::cerr.flush();
        std::cout.rdbuf(originalOut);
        std::cerr.rdbuf(originalErr);
    }
};

}  // namespace

// Only the first call builds the streams. As a function-local static they are destroyed at exit,
// after every static built later.
void installConsoleOutput() { static ConsoleStreams streams; }
