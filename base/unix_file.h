// The system-level pieces shared by the writers of books, the bitbase, the
// suite reports, the logs and the console: an open file descriptor that
// writes everything it is given, the file a name finally stands for, and the
// locks by which two engines in one folder keep out of each other's files.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

// Returns once poll reports one of the events on the descriptor, or why it
// never will (the read or write that follows then says so): how a
// non-blocking descriptor is waited for.
void waitForDescriptor(int descriptor, short events);

// Writes every byte to the descriptor: across short writes and interrupting
// signals, and waiting while a non-blocking descriptor (one shared with a
// program that set O_NONBLOCK) cannot take more. False on any other failure
// (a full disk, the reader gone, a closed descriptor).
bool writeWholly(int descriptor, const void* bytes, std::size_t count);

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

    // Writes every byte (writeWholly); after a failure nothing more is
    // written and the failure is remembered.
    void write(const void* bytes, std::size_t count);
    void markFailed() { failed = true; }
    bool hasFailed() const { return failed; }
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

// The directory a path lies in ("." for a bare name).
std::string directoryOf(const std::string& path);

// Exclusive locks on whole files (flock). They belong to the open file, so
// they end when the program ends, however it ends. A file system without
// locks leaves every writer as unguarded as it was without them.
enum class LockResult { LOCKED, BUSY, UNSUPPORTED };
// Never waits: BUSY while another open of the file holds it.
LockResult tryLockExclusive(int descriptor);
// Waits for a holder that only needs a moment (another engine taking a name
// or appending a line), up to about a second.
LockResult lockExclusiveBriefly(int descriptor);
// What a refusal adds when another engine's lock is its cause (nothing
// otherwise), so that it is not taken for a matter of rights or of a full disk.
constexpr const char* refusalReason(bool heldByAnotherEngine) {
    return heldByAnotherEngine ? " (another tavi in this folder holds it)" : "";
}

// The open file is the one the name stands for now (its last component not
// followed): a writer that took a file over may have removed or renamed it.
bool isFileAtName(int descriptor, const std::string& name);

// The character device that discards what is written to it (/dev/null).
bool isNullDevice(const struct stat64& status);
