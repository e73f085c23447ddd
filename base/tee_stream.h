// The console output stream that copies what it shows into the log file.
//
// Routes of engine output:
//   std::cout directly          start-up lines, settings echo, hash clearing, help, ...
//   getTeeStream()              play, results, errors, command output (logged while on)
//   getTeeStream().logFile()    echo of lines read and other log-only notes; ask
//                               isLogging() first, or use logLine()
//   std::cout, after snprintf   the protocol's feature line
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

#include "base/log_file.h"

// A stream buffer without a put area of its own: every character goes to the log
// buffer (while logging) and then to the console buffer. The console copy is
// never lost: when a log write fails, logging stops for good and the console
// still gets the character.
class TeeBuf : public std::streambuf {
public:
    // console null means std::cout's current buffer, looked up at every write.
    explicit TeeBuf(std::streambuf* fileBuf, std::streambuf* console = nullptr);

    void setLogging(bool on) { logging = on; }
    bool isLogging() const { return logging; }
    // True once a log write failed and logging was switched off because of it.
    bool logFailed() const { return failed; }
    // Switches logging off for good after a failed log write (noted once on stderr).
    void stopLoggingAfterFailure();

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    std::streambuf* consoleBuf() const;

    std::streambuf* fileBuf;
    std::streambuf* console;
    bool logging = false;
    bool failed = false;
};

class TeeStream : public std::ostream {
public:
    // Creates or empties the log file; start-up goes on when it cannot be
    // created or is refused (a pipe, a device, the log of another engine in
    // the same folder), and never waits for it.
    explicit TeeStream(const std::string& fileName, std::streambuf* console = nullptr);
    ~TeeStream() override;

    // The log file alone, for lines that go to the log only.
    std::ostream& logFile() { return logStream; }
    // Logging stays off when the log file could not be created; asked for, it
    // says so on standard error, and why when another engine holds the log.
    void setLogging(bool on);
    bool isLogging() const { return teeBuf.isLogging(); }
    bool logFileOpen() const { return logBuf.isOpen(); }
    // The log file's descriptor (-1 when none).
    int logDescriptor() const { return logBuf.descriptor(); }

    // Writes text and a line end to the log file only, while logging is on.
    void logLine(const std::string& text);
    // The same whatever the logging switch says (notes that are always logged).
    void logLineAlways(const std::string& text);

private:
    LogFile logBuf;
    std::ostream logStream;
    TeeBuf teeBuf;
};

// The global stream on "tavi.log" in the working directory, built on first use.
TeeStream& getTeeStream();
