// The file under tavi.log and error.log: a regular file (emptied in place) or
// the null device takes the log; whatever else stands under the name, or a
// log another engine holds, is refused at once and left as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "base/log_file.h"
#include "tests/child_process.h"
#include "tests/held_file.h"
#include "tests/tavi_process.h"

namespace fs = std::filesystem;
using tavi_test::diskContents;
using tavi_test::readFile;

namespace {

// What the child that opens the log reports.
constexpr int OPENED_AND_WRITTEN = 20;
// Kept apart from 21, which the child returns when the open succeeded but the write or the close
// did not, so a refusal is never mistaken for a failed write.
constexpr int REFUSED = 10;

// Inode and permission bits of a file, compared before and after the run to show that the log was
// emptied in place and not replaced by a new file under the same name.
struct FileIdentity {
    std::uint64_t inode = 0;
    mode_t mode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// stat64 follows symbolic links, so a link is judged by its target; a name that cannot be stat'ed
// yields the zeroed identity, and the mask keeps permission, set-id and sticky bits while dropping
// the file-type bits.
FileIdentity identityOf(const std::string& path) {
    struct stat64 s{};
    if (::stat64(path.c_str(), &s) != 0) return {};
    return {s.st_ino, mode_t(s.st_mode & 07777)};
}

// A socket bound at the name, closed (and the name removed) afterwards.
class BoundSocket {
public:
    // The value-initialised address and the copy of at most sizeof sun_path - 1 bytes keep the
    // path terminated; bound stays false if either socket or bind fails.
    explicit BoundSocket(const std::string& name) : fd(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, name.c_str(), sizeof address.sun_path - 1);
        bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~BoundSocket() {
        if (fd >= 0) ::close(fd);
    }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;
    const int fd;
    bool bound = false;
};

}  // namespace

TEST(LogFile, TakesARegularFileOrTheNullDeviceAndRefusesTheRestAtOnce) {
    const tavi_test::ScratchWorkingDirectory scratch(fs::temp_directory_path() /
                                                     ("tavi_log_" + std::to_string(::getpid())));
    // The first four kinds take the log; the rest must be refused.
    enum Kind { MISSING, REGULAR, LINK, NULL_DEVICE, PIPE, PIPE_WITH_READER, DIRECTORY, SOCKET, OTHER_DEVICE, HELD };
    struct Case {
        const char* name;
        Kind kind;
        bool takesTheLog;
    } cases[] = {
        {"missing", MISSING, true},
        {"regular file", REGULAR, true},
        {"link to a regular file", LINK, true},
        {"link to the null device", NULL_DEVICE, true},
        {"pipe", PIPE, false},
        {"pipe with a reader", PIPE_WITH_READER, false},
        {"directory", DIRECTORY, false},
        {"socket", SOCKET, false},
        {"link to another device", OTHER_DEVICE, false},
        {"log of another engine", HELD, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the scratch directory so the file, link, fifo or socket of the previous case
        // does not stand under the name.
        for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
        std::unique_ptr<tavi_test::HeldFile> other;
        std::unique_ptr<BoundSocket> socket;
        int reader = -1;
        switch (c.kind) {
            case MISSING: break;
            case REGULAR:
                // The earlier contents must be gone afterwards, since only "written\n" may remain;
                // the 0640 mode makes a re-created file with another mode fail the identity check.
                std::ofstream("test.log") << "earlier run\n";
                ::chmod("test.log", 0640);
                break;
            case LINK:
                std::ofstream("kept.log") << "earlier run\n";
                fs::create_symlink("kept.log", "test.log");
                break;
            case NULL_DEVICE: fs::create_symlink("/dev/null", "test.log"); break;
            case PIPE: ASSERT_EQ(::mkfifo("test.log", 0644), 0); break;
            case PIPE_WITH_READER:
                ASSERT_EQ(::mkfifo("test.log", 0644), 0);
                // O_NONBLOCK lets this read end open at once without a writer; with a reader
                // present, an open for writing would not wait, so a refusal here must come from
                // the kind of file, not from a hang.
                reader = ::open("test.log", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                ASSERT_GE(reader, 0);
                break;
            case DIRECTORY: fs::create_directory("test.log"); break;
            case SOCKET:
                socket = std::make_unique<BoundSocket>("test.log");
                ASSERT_TRUE(socket->bound);
                break;
            // A character device other than the null device, reached through a link.
            case OTHER_DEVICE: fs::create_symlink("/dev/zero", "test.log"); break;
            case HELD:
                other = std::make_unique<tavi_test::HeldFile>("test.log", "another engine's log\n");
                ASSERT_TRUE(other->isHeld());
                break;
        }
        // For the link case, identity and contents are checked on the target, which must be
        // emptied and written; the link itself is checked at the end.
        const std::string file = c.kind == LINK ? "kept.log" : "test.log";
        const FileIdentity identity = identityOf(file);
        // Snapshot of the scratch tree; a refused case must leave it exactly as it was.
        const auto before = diskContents();
        // The child is killed after 1000 ms, so the elapsed check below fails when a refusal came
        // only from the deadline.
        const auto start = std::chrono::steady_clock::now();
        // In a child with a deadline: an open that waits for a reader would hang the test.
        const int status = tavi_test::runInChild(
            [] {
                // The lambda captures nothing and opens the fixed name that every case prepared.
                LogFile log;
                if (!log.open("test.log")) return REFUSED;
                std::ostream out(&log);
                out << "written\n" << std::flush;
                return out && log.close() ? OPENED_AND_WRITTEN : 21;
            },
            {.timeoutMs = 1000});
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_LT(elapsed, std::chrono::seconds(1));
        // Closed only after the child returned, so the pipe had a reader throughout the open.
        if (reader >= 0) ::close(reader);
        if (!c.takesTheLog) {
            EXPECT_EQ(status, REFUSED);
            EXPECT_EQ(diskContents(), before);
            // Only the held case created another engine's file; it must still stand at its name.
            if (other) {
                EXPECT_TRUE(other->isStillAtItsName());
            }
            continue;
        }
        EXPECT_EQ(status, OPENED_AND_WRITTEN);
        // Writes to the null device vanish; the device must still be a character file and no file
        // may have appeared in the scratch directory.
        if (c.kind == NULL_DEVICE) {
            EXPECT_TRUE(fs::is_character_file("/dev/null"));
            EXPECT_EQ(diskContents(), before);
            continue;
        }
        EXPECT_EQ(readFile(file), "written\n");
        // A missing file had only the zeroed identity before, so there is nothing to compare.
        if (c.kind != MISSING) {
            EXPECT_EQ(identityOf(file), identity);
        }
        // Writing through the link must not replace it with a regular file.
        if (c.kind == LINK) {
            EXPECT_TRUE(fs::is_symlink("test.log"));
        }
    }
}

// A write that fails (the disk is full) is known at the next flush, and so is
// every later flush of text that could not be written; a flush with nothing
// new says nothing new, nor does the close of the log that failed.
TEST(LogFile, AFailedWriteIsKnownAtTheFlush) {
    const tavi_test::ScratchWorkingDirectory scratch(fs::temp_directory_path() /
                                                     ("tavi_log_full_" + std::to_string(::getpid())));
    const int status = tavi_test::runInChild([] {
        ::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored above, a write past this 8-byte limit fails with an error instead
        // of killing the child: "four" takes 4 bytes, then only "more" of "more than fits" fits,
        // so the file ends as "fourmore".
        rlimit limit{8, 8};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        LogFile log;
        if (!log.open("full.log")) return 1;
        std::ostream out(&log);
        out << "four" << std::flush;
        // A flush that wrote everything leaves no failure to take.
        if (!out || log.takeWriteFailure()) return 2;
        out << "more than fits" << std::flush;
        // The failure shows three ways: the stream goes bad, hasFailed holds, and takeWriteFailure
        // reports it once.
        if (out || !log.hasFailed() || !log.takeWriteFailure()) return 3;
        // Clears the stream's error state, or the next insertions and flushes would do nothing.
        out.clear();
        out << std::flush;
        // Nothing new was written, so nothing new is reported.
        if (log.takeWriteFailure()) return 4;
        out.clear();
        out << "later" << std::flush;
        // "later" cannot fit either, so this flush reports a fresh failure.
        if (!log.takeWriteFailure()) return 5;
        if (log.close()) return 6;
        // Close returned false above and must not report the same failure again.
        return log.takeWriteFailure() ? 7 : 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile("full.log"), "fourmore");
}
