// A report or book file replaced as a whole: the new content is written under
// a free temporary name beside the file and renamed over it at the end, so the
// file holds either all of its old content or all of the new one, whatever
// fails in between. A name that is a symbolic link is followed to the file it
// finally names; that file is replaced and the link stays, pointing at the new
// content.
#pragma once

#include <fstream>
#include <string>

class ReplacingFile {
public:
    enum class Commit { REPLACED, WRITE_FAILED, RENAME_FAILED };

    ReplacingFile() = default;
    // A temporary not committed (and not kept) is removed.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Creates the temporary for the path. False, and nothing created, when
    // the path names something other than a regular file (a directory or a
    // device is never replaced), when its links do not end, or when the
    // temporary cannot be created.
    bool open(const std::string& path);
    std::ofstream& stream() { return file; }

    // Closes the temporary and renames it over the target. A failed write
    // removes the temporary; a failed rename leaves it in place, holding the
    // complete new content, until keep() or the destructor decides.
    Commit commit();
    // Leaves a temporary whose rename failed on disk for the user.
    void keep() { temporary.clear(); }

    // The temporary holding the new content.
    const std::string& temporaryPath() const { return temporary; }

private:
    void discard();

    std::ofstream file;
    std::string target;
    std::string temporary;  // empty when there is none to remove
};
