#include "base/log_file.h"

// Without an open file there is no buffer: every write reaches overflow and fails.
LogFile::LogFile() { setp(nullptr, nullptr); }

LogFile::~LogFile() { close(); }

bool LogFile::open(const std::string& name) {
    close();
    if (!file.open(name, ReportFile::Mode::REWRITE)) return false;
    if (file.kind() == ReportFile::Kind::OTHER) {
        file.close();
        return false;
    }
    file.empty();
    if (file.hasFailed()) {
        file.close();
        return false;
    }
    opened = true;
    lostText = false;
    setp(buffer, buffer + BUFFER_SIZE);
    return true;
}

bool LogFile::close() {
    if (!opened) return false;
    flushBuffer();
    opened = false;
    setp(nullptr, nullptr);
    return file.close();
}

bool LogFile::flushBuffer() {
    if (!opened) return false;
    const std::ptrdiff_t count = pptr() - pbase();
    if (count > 0) {
        file.write(pbase(), std::size_t(count));
        if (file.hasFailed()) lostText = true;
    }
    setp(buffer, buffer + BUFFER_SIZE);
    return !file.hasFailed();
}

bool LogFile::takeLostText() {
    const bool lost = lostText;
    lostText = false;
    return lost;
}

LogFile::int_type LogFile::overflow(int_type c) {
    if (!flushBuffer()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int LogFile::sync() { return flushBuffer() ? 0 : -1; }
