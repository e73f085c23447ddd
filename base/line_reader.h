// Line input shared by the console loop, the protocol loop and the prompts.
//
// Reads exactly one line and never reads ahead of it, so the search's
// waiting-input poll sees every line that has arrived but was not consumed.
// A non-blocking input (a descriptor shared with another program that set
// O_NONBLOCK on it) is waited for like a blocking one: "nothing yet" is never
// taken for the end of input.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

enum class LineStatus {
    Line,        // text holds the line
    TooLong,     // longer than the limit: text holds its first limit characters,
                 // the rest up to the newline was discarded
    EndOfInput,  // nothing left to read (or a read error)
};

struct LineResult {
    LineStatus status = LineStatus::EndOfInput;
    std::string text;

    bool ok() const { return status == LineStatus::Line; }
};

class LineReader {
public:
    // Reads a file descriptor byte by byte with read(2).
    explicit LineReader(int fd);
    // Reads a C stream with getc; an unbuffered one never holds bytes read ahead.
    explicit LineReader(std::FILE* file);

    // One line capped at maxLength by the rule of base/capped_line.h.
    LineResult readLine(std::size_t maxLength);

    // Flush standard output before each read, as a stream tied to it would, so a
    // prompt without a line end is on the console before the wait.
    void setFlushBeforeRead(bool on) { flushBeforeRead = on; }

private:
    int nextByte();  // 0..255, or -1 at end of input

    int fd = -1;
    std::FILE* file = nullptr;
    bool flushBeforeRead = false;
};

// The next byte of a C stream, 0..255, or -1 at its end or on a read error.
// Every reader of standard input reads through this (or a LineReader).
int readStreamByte(std::FILE* file);

// The reader of standard input; it flushes standard output before each read.
// Its first use makes standard input unbuffered.
LineReader& getStandardInputReader();
// Makes the C and C++ standard input streams hold nothing read ahead, and lets
// std::cin wait on a non-blocking descriptor as the line readers do; call it
// before anything reads standard input. Never unsyncs the C++ streams from stdio.
void makeStandardInputUnbuffered();

// True only when bytes are really waiting on standard input; end of file is not
// input waiting.
bool inputWaiting();
// The same test on any file descriptor.
bool inputWaiting(int fd);

// True when standard input will never deliver another byte: its end was read,
// a pipe's or socket's writer has gone, a terminal was closed (or took an end
// of file), or a regular file is read to its end. Nothing is waiting then.
bool inputEnded();
// The same test on any file descriptor.
bool inputEnded(int fd);
