// A file written in place: the suite runner's reports ("loser.epd", the
// per-run file, "results.unl") and the file under a log. The file keeps its
// inode, mode, owner and other links, and a file the user may not write is
// refused when it is opened, before anything in it changes. It is opened
// without being emptied; the caller empties it once every file it needs is
// open. Each write goes to the system at once, so a run that is interrupted
// keeps what it wrote so far. (A file that must hold either all of its old
// content or all of the new one is a ReplacingFile.)
//
// A file that is rewritten is its writer's alone: a regular file is locked
// for as long as it is open, and a second engine in the same folder is
// refused it. A device such as /dev/null is shared. A file that writers only
// append to is shared too; each appended text arrives whole.
#pragma once

#include <string>

#include "base/unix_file.h"

class InPlaceFile {
public:
    enum class Mode { REWRITE, APPEND };
    enum class Kind { REGULAR, NULL_DEVICE, OTHER };

    InPlaceFile() = default;
    InPlaceFile(const InPlaceFile&) = delete;
    InPlaceFile& operator=(const InPlaceFile&) = delete;

    // Opens (creating when missing) for writing, never blocking: a directory,
    // a pipe nobody reads, a name whose links do not end, a file the user may
    // not write and, to rewrite, a file another engine holds are refused. A
    // device such as /dev/null is written to.
    bool open(const std::string& path, Mode mode);
    // True when the last open was refused because another engine holds the file.
    bool heldByAnotherEngine() const { return held; }
    // The file the name stands for, its links followed.
    const std::string& target() const { return targetPath; }
    // What the open file is.
    Kind kind() const { return fileKind; }
    // The open file's descriptor (-1 when none), for readers that must know it.
    int descriptor() const { return file.descriptor(); }

    // Empties a regular file; a device stays as it is.
    void empty();
    void write(const char* text, std::size_t count) { file.write(text, count); }
    void write(const std::string& text) { write(text.data(), text.size()); }
    // Appends the text in one piece, never split by another engine's text: a
    // write cut short (a full disk) is taken back from a regular file and
    // counts as failed.
    void appendWhole(const std::string& text);
    // True once a write failed.
    bool hasFailed() const { return file.hasFailed(); }
    // True when every write and the close succeeded.
    bool close() { return file.close(); }

    // Takes back a file this open created, for a run that is refused after it.
    void removeIfCreated();

private:
    UnixFile file;
    std::string targetPath;
    Kind fileKind = Kind::OTHER;
    bool created = false;
    bool held = false;
};
