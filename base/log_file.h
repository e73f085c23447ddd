// The file under a log ("tavi.log", "error.log"), written through a buffer of
// its own. It is an InPlaceFile opened to rewrite: links are followed, the
// open never blocks, the file keeps its inode, mode and owner, and it is held
// for this engine alone, so two engines in one folder never mix their logs.
// Only a regular file, which is emptied, or the null device takes a log; a
// pipe, a directory, a socket or any other device is refused at once.
#pragma once

#include <streambuf>
#include <string>

#include "base/in_place_file.h"

class LogFile : public std::streambuf {
public:
    LogFile();
    // Flushes and closes quietly.
    ~LogFile() override;
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Opens and empties the log (creating it when missing); an open log is
    // closed first. False, and the file as it was, when it is refused.
    bool open(const std::string& name);
    bool isOpen() const { return opened; }
    // True when the last open was refused because another engine holds the log.
    bool heldByAnotherEngine() const { return file.heldByAnotherEngine(); }
    // The open log's descriptor (-1 when none): a reader of the same file
    // must not read back what the log writes.
    int descriptor() const { return opened ? file.descriptor() : -1; }
    // True once a write failed; from then on nothing more is written and
    // every write and flush reports the failure.
    bool hasFailed() const { return file.hasFailed(); }
    // True when text handed to the log since the last call did not reach the
    // file: a write failed, text was given to a log that had failed before,
    // or the close of a log that had not failed reported a failure. Asking
    // forgets it; opening the log again does not.
    bool takeWriteFailure();
    // Flushes and closes; true when every write and the close succeeded.
    bool close();

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    // Hands the buffered text to the file; false once a write failed.
    bool flushBuffer();

    static constexpr std::size_t BUFFER_SIZE = 16384;
    InPlaceFile file;
    bool opened = false;
    bool pendingWriteFailure = false;
    char buffer[BUFFER_SIZE];
};
