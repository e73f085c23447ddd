// The system-level pieces shared by the writers of books, the bitbase and the
// suite reports: an open file descriptor that writes everything it is given,
// and the file a name finally stands for.
#pragma once

#include <cstddef>
#include <string>

class UnixFile {
public:
    UnixFile() = default;
    explicit UnixFile(int descriptor) : fd(descriptor) {}
    ~UnixFile();  // closes quietly
    UnixFile(const UnixFile&) = delete;
    UnixFile& operator=(const UnixFile&) = delete;
    UnixFile(UnixFile&& other) noexcept;
    UnixFile& operator=(UnixFile&& other) noexcept;

    bool isOpen() const { return fd >= 0; }
    int descriptor() const { return fd; }

    // Writes every byte, across short writes and interrupting signals; after a
    // failure nothing more is written and the failure is remembered.
    void write(const void* bytes, std::size_t count);
    void markFailed() { failed = true; }
    // True when every write and the close itself succeeded.
    bool close();

private:
    int fd = -1;
    bool failed = false;
};

// The file a name finally stands for: links in its last component are
// followed, relative ones from the link's own directory. Empty when the chain
// does not end.
std::string resolveLinks(const std::string& name);
