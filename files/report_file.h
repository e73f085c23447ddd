// A report the suite runner writes as it goes ("loser.epd", the per-run file,
// "results.unl"): written in place, so the file keeps its inode, mode, owner
// and other links, and a file the user may not write is refused when it is
// opened, before anything in it changes. It is opened without being emptied;
// the caller empties it once every report is open. Each write goes to the
// system at once, so a run that is interrupted keeps what it wrote so far.
#pragma once

#include <string>

#include "files/unix_file.h"

class ReportFile {
public:
    enum class Mode { REWRITE, APPEND };

    ReportFile() = default;
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    // Opens (creating when missing) for writing, never blocking: a directory,
    // a pipe nobody reads, a name whose links do not end and a file the user
    // may not write are refused. A device such as /dev/null is written to.
    bool open(const std::string& path, Mode mode);
    // The file the name stands for, its links followed.
    const std::string& target() const { return targetPath; }

    // Empties a regular file; a device stays as it is.
    void empty();
    void write(const std::string& text) { file.write(text.data(), text.size()); }
    // True when every write and the close succeeded.
    bool close() { return file.close(); }

    // Takes back a file this open created, for a run that is refused after it.
    void removeIfCreated();

private:
    UnixFile file;
    std::string targetPath;
    bool created = false;
};
