// A book or bitbase file replaced as a whole: the new content is written to a
// temporary beside the file and renamed over it at the end, so the file holds
// either all of its old content or all of the new one, whatever fails in
// between. (A file written as it goes, keeping its inode, is an InPlaceFile.)
//
// The temporary is the one name "<file>.tmp". The writer holds an exclusive
// lock on it from its creation until after the rename, so a second engine
// writing the same file (two createbooks on one name) finds it locked and is
// refused with nothing changed: a temporary that a live writer holds is never
// removed, reused or renamed by another. A temporary nobody holds is the
// leftover of an interrupted run and is taken over; a link or anything else
// that stands at the name is removed, never written through. So interrupted
// runs never leave more than one temporary behind. A name that is a symbolic
// link is followed to the file it finally names; that file is replaced and
// the link stays, pointing at the new content. Only regular files are
// replaced, only ones the user may write, and the new file keeps the old
// one's mode (and its owner where the user may give it away).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/unix_file.h"

class ReplacingFile {
public:
    enum class Commit { REPLACED, WRITE_FAILED, RENAME_FAILED };

    ReplacingFile() = default;
    // A temporary not committed is removed.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Creates the temporary for the path. False, and nothing created, when the
    // path names something other than a regular file (a directory or a device
    // is never replaced), a file the user may not write, when its links do not
    // end, when another writer holds the temporary, or when the temporary
    // cannot be created.
    bool open(const std::string& path);
    // True when the last open was refused because another writer holds the
    // temporary (or, for a moment, the names in its folder).
    bool heldByAnotherEngine() const { return held; }
    void write(const void* bytes, std::size_t count) { file.write(bytes, count); }

    // Closes the temporary and renames it over the target. On failure the
    // temporary is removed and the target stays as it was.
    Commit commit();
    // Called by commit with the temporary's name once it is written and
    // closed, just before it is put in place; unset in the engine. Tests set
    // it to stand for another program that changes what is at that name.
    static inline void (*beforeRename)(const std::string& temporary) = nullptr;

    // The name of the temporary for a target.
    static std::string temporaryFor(const std::string& target) { return target + ".tmp"; }

private:
    void discard();

    UnixFile file;
    // A second descriptor of the temporary that keeps its lock while the
    // written one is closed to learn of late write errors.
    UnixFile lock;
    std::string target;
    std::string temporary;  // empty when there is none to remove
    bool held = false;
    // What the replaced file keeps.
    bool replacesExisting = false;
    std::uint32_t mode = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
};
