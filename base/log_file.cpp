#include "base/log_file.h"

// Without an open file there is no buffer: every write reaches overflow and fails.
LogFile::LogFile() { setp(nullptr, nullptr); }

LogFile::~LogFile() { close(); }

bool LogFile::open(const std::string& name) {
    close();
    if (!file.open(name, InPlaceFile::Mode::REWRITE)) return false;
    if (file.kind() == InPlaceFile::Kind::OTHER) {
        file.close();
        return false;
    }
    file.empty();
    if (file.hasFailed()) {
        file.close();
        return false;
    }
    opened = true;
    setp(buffer, buffer + BUFFER_SIZE);
    return true;
}

bool LogFile::close() {
    if (!opened) return false;
    // The close adds a failure only to a log that had not failed: an earlier
    // one was known when it happened.
    const bool failedBefore = file.hasFailed();
    flushBuffer();
    opened = false;
    setp(nullptr, nullptr);
    const bool closed = file.close();
    if (!closed && !failedBefore) pendingWriteFailure = true;
    return closed;
}

bool LogFile::flushBuffer() {
    if (!opened) return false;
    const std::ptrdiff_t count = pptr() - pbase();
    if (count > 0) {
        file.write(pbase(), std::size_t(count));
        if (file.hasFailed()) pendingWriteFailure = true;
    }
    setp(buffer, buffer + BUFFER_SIZE);
    return !file.hasFailed();
}

bool LogFile::takeWriteFailure() {
    const bool failed = pendingWriteFailure;
    pendingWriteFailure = false;
    return failed;
}

LogFile::int_type LogFile::overflow(int_type c) {
    if (!flushBuffer()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int LogFile::sync() { return flushBuffer() ? 0 : -1; }
