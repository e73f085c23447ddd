/*
 * TeeStream is an output stream whose buffer, TeeBuf, has no put area, so every character goes
 * through overflow or xsputn: first to the LogFile buffer while logging is on, then to the console
 * buffer. The stream owns the LogFile, a second ostream on it for log-only lines, and the TeeBuf.
 * The LogFile is declared first, so it is built before the two members that point at it. Logging
 * stays off until setLogging turns it on. A failed log write switches it off for good, and the
 * console output carries on.
 */
#include "base/tee_stream.h"

#include <iostream>

#include "base/unix_file.h"

// ---------------------------------------------------------------------------
// TeeBuf

TeeBuf::TeeBuf(std::streambuf* file, std::streambuf* consoleBuffer)
    : fileBuf(file), console(consoleBuffer) {}

// A null console means std::cout's buffer is looked up at each call, so a later change to
// std::cout.rdbuf() is followed.
std::streambuf* TeeBuf::consoleBuf() const { return console != nullptr ? console : std::cout.rdbuf(); }

// A log that cannot be written must not take the console down with it.
void TeeBuf::stopLoggingAfterFailure() {
    // The early return makes the note on stderr appear only once.
    if (!logging) return;
    logging = false;
    failed = true;
    std::cerr << "tavi: cannot write the log file; logging stopped" << std::endl;
}

TeeBuf::int_type TeeBuf::overflow(int_type c) {
    // An eof argument is only a flush request, and with no put area there is nothing to flush, so
    // success is reported.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (logging) {
        if (fileBuf == nullptr || traits_type::eq_int_type(fileBuf->sputc(traits_type::to_char_type(c)),
                                                           traits_type::eof()))
            stopLoggingAfterFailure();
    }
    std::streambuf* out = consoleBuf();
    if (out == nullptr) return traits_type::eof();
    // The result is the console's alone, so a failing log never makes the stream fail.
    return out->sputc(traits_type::to_char_type(c));
}

std::streamsize TeeBuf::xsputn(const char* text, std::streamsize count) {
    if (logging) {
        // A short write to the log counts as a failure, but the console still gets all count
        // characters.
        if (fileBuf == nullptr || fileBuf->sputn(text, count) != count) stopLoggingAfterFailure();
    }
    std::streambuf* out = consoleBuf();
    if (out == nullptr) return 0;
    return out->sputn(text, count);
}

int TeeBuf::sync() {
    if (logging) {
        // For the LogFile, pubsync hands its buffered text to the file and gives -1 once a write
        // has failed.
        if (fileBuf == nullptr || fileBuf->pubsync() == -1) stopLoggingAfterFailure();
    }
    std::streambuf* out = consoleBuf();
    if (out == nullptr) return -1;
    return out->pubsync();
}

// ---------------------------------------------------------------------------
// TeeStream

TeeStream::TeeStream(const std::string& fileName, std::streambuf* console)
    : std::ostream(nullptr), logStream(&logBuf), teeBuf(&logBuf, console) {
    // When the open is refused, logBuf stays closed and setLogging keeps logging off.
    logBuf.open(fileName);
    // Setting a buffer also clears the badbit that the null buffer set in the ostream constructor.
    rdbuf(&teeBuf);
}

TeeStream::~TeeStream() {
    // The flush runs before the buffer is detached, so buffered log text reaches the file.
    flush();
    rdbuf(nullptr);
}

void TeeStream::setLogging(bool on) {
    if (on && !logBuf.isOpen()) {
        std::cerr << "tavi: cannot create the log file; logging is off"
                  << refusalReason(logBuf.heldByAnotherEngine()) << std::endl;
        on = false;
    }
    teeBuf.setLogging(on);
}

void TeeStream::logLine(const std::string& text) {
    if (isLogging()) logLineAlways(text);
}

void TeeStream::logLineAlways(const std::string& text) {
    if (!logBuf.isOpen()) return;
    // std::endl flushes the LogFile, so each line reaches the file at once.
    logStream << text << std::endl;
    if (!logStream) {
        // The badbit is cleared so that logFile() stays usable, and the tee stops logging.
        logStream.clear();
        teeBuf.stopLoggingAfterFailure();
    }
}

TeeStream& getTeeStream() {
    static TeeStream stream("tavi.log");
    return stream;
}
