/*
 * Tests that TeeStream copies output to a console buffer and, while logging is on, to a log file,
 * and that a log which cannot be opened or written only turns logging off. The console always
 * receives the full text. Each test uses its own log name and removes the file afterwards.
 * FailingBuf and a file-size limit stand in for a full disk.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "base/tee_stream.h"
#include "tests/child_process.h"

namespace {

// Uses the process id and a call counter, so separate test processes and repeated calls never
// share a log file.
std::string uniqueLogName() {
    static int counter = 0;
    return "tee_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + ".log";
}

// Reads the whole file byte for byte; a file that cannot be opened reads as empty.
std::string fileText(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A log buffer that refuses every write, like a full disk.
class FailingBuf : public std::streambuf {
protected:
    // The buffer has no put area, so every character reaches overflow and fails, and every flush
    // fails through sync.
    int_type overflow(int_type) override { return traits_type::eof(); }
    int sync() override { return -1; }
};

}  // namespace

TEST(TeeStream, RoutesToConsoleAndLog) {
    std::string name = uniqueLogName();
    {
        std::ofstream old(name);
        old << "from an earlier run\n";
    }
    std::stringbuf console;
    {
        TeeStream tee(name, &console);
        EXPECT_EQ(fileText(name), "");  // truncated at construction

        // Logging starts off, so this line and the logLine call after it reach the console only.
        tee << "before logging" << std::endl;  // logging starts off
        tee.logLine("not logged");
        tee.setLogging(true);
        EXPECT_TRUE(tee.isLogging());
        tee << "TAVI> " << 42 << ' ' << 1.5 << std::endl;
        tee.logLine("typed line");
        tee.logFile() << "[XB]-->new" << std::endl;
        EXPECT_EQ(fileText(name), "TAVI> 42 1.5\ntyped line\n[XB]-->new\n");
        tee.setLogging(false);
        tee << "console only" << std::endl;
        tee.logLine("skipped");
        // Unlike logLine, this reaches the log even with logging off, and never the console.
        tee.logLineAlways("Pondering on e2e4");
    }
    EXPECT_EQ(console.str(), "before logging\nTAVI> 42 1.5\nconsole only\n");
    EXPECT_EQ(fileText(name), "TAVI> 42 1.5\ntyped line\n[XB]-->new\nPondering on e2e4\n");
    std::remove(name.c_str());
}

TEST(TeeStream, UnwritableLogKeepsTheConsoleWhole) {
    std::stringbuf console;
    TeeStream tee("no_such_directory_for_tavi/tavi.log", &console);
    EXPECT_FALSE(tee.logFileOpen());
    tee.setLogging(true);
    EXPECT_FALSE(tee.isLogging());
    tee << "line one" << std::endl;
    tee.logLine("nowhere");
    tee << "line two" << std::endl;
    EXPECT_TRUE(tee.good());
    EXPECT_EQ(console.str(), "line one\nline two\n");
}

TEST(TeeStream, FailingLogWriteStopsLoggingNotTheConsole) {
    FailingBuf log;
    std::stringbuf console;
    // TeeBuf is driven directly so the log side can be a buffer that always fails.
    TeeBuf buf(&log, &console);
    buf.setLogging(true);
    std::ostream out(&buf);
    out << "a" << 'b' << std::string(5000, 'c') << std::endl;
    EXPECT_FALSE(buf.isLogging());
    EXPECT_TRUE(buf.logFailed());
    out << "next" << std::endl;
    EXPECT_TRUE(out.good());
    EXPECT_EQ(console.str(), "ab" + std::string(5000, 'c') + "\nnext\n");
}

// The disk fills up under the log: writes beyond a file size limit fail.
TEST(TeeStream, FullDiskLogStopsLogging) {
    const std::string name = uniqueLogName();
    // Runs in a child process so the file-size limit and the ignored signal do not affect the test
    // runner; each nonzero code names the check that failed.
    const int status = tavi_test::runInChild([&name] {
        ::signal(SIGXFSZ, SIG_IGN);
        // A 4-byte limit lets only "firs" of "first\n" reach the file, as checked below; with
        // SIGXFSZ ignored, the write fails instead of killing the child.
        rlimit limit{4, 4};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::stringbuf console;
        TeeStream tee(name, &console);
        if (!tee.logFileOpen()) return 1;
        tee.setLogging(true);
        tee << "first" << std::endl;  // the flush of the log fails
        if (tee.isLogging()) return 2;
        tee << std::string(100000, 'x') << std::endl;
        if (!tee.good()) return 3;
        return console.str() == "first\n" + std::string(100000, 'x') + "\n" ? 0 : 4;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fileText(name), "firs");
    std::remove(name.c_str());
}

TEST(TeeStream, DefaultConsoleIsStandardOutput) {
    std::string name = uniqueLogName();
    std::ostringstream captured;
    // The tee is destroyed inside the block before cout's buffer is restored, so its last flush
    // still goes to the capture.
    std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
    {
        TeeStream tee(name);
        tee.setLogging(true);
        tee << "shown" << std::endl;
    }
    std::cout.rdbuf(old);
    EXPECT_EQ(captured.str(), "shown\n");
    EXPECT_EQ(fileText(name), "shown\n");
    std::remove(name.c_str());
}
