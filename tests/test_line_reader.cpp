#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/line_reader.h"

namespace {

// A pipe holding the given bytes; the write end is closed when closeWriter.
struct Pipe {
    int readFd = -1;
    int writeFd = -1;
    explicit Pipe(const std::string& bytes, bool closeWriter = true) {
        int fds[2];
        if (pipe(fds) != 0) ADD_FAILURE() << "pipe";
        readFd = fds[0];
        writeFd = fds[1];
        if (!bytes.empty() && write(writeFd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
            ADD_FAILURE() << "write";
        if (closeWriter) closeWrite();
    }
    void closeWrite() {
        if (writeFd >= 0) close(writeFd);
        writeFd = -1;
    }
    ~Pipe() {
        closeWrite();
        if (readFd >= 0) close(readFd);
    }
};

// A line reader on a pipe's read end: on the descriptor itself, or on an
// unbuffered C stream over a copy of it (closed with the reader).
struct PipeLineReader {
    std::FILE* file = nullptr;
    LineReader reader;
    PipeLineReader(const Pipe& p, bool useFile)
        : file(useFile ? unbufferedStream(p.readFd) : nullptr),
          reader(file != nullptr ? LineReader(file) : LineReader(p.readFd)) {}
    ~PipeLineReader() {
    }
    PipeLineReader(const PipeLineReader&) = delete;
    PipeLineReader& operator=(const PipeLineReader&) = delete;

    static std::FILE* unbufferedStream(int fd) {
        std::FILE* stream = fdopen(dup(fd), "r");
        if (stream == nullptr) ADD_FAILURE() << "fdopen";
        else setvbuf(stream, nullptr, _IONBF, 0);
        return stream;
    }
};

std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string describe(const LineResult& r) {
    switch (r.status) {
    case LineStatus::Line: return "line:" + r.text;
    case LineStatus::TooLong: return "too long";
    case LineStatus::EndOfInput: return "end";
    }
    return "?";
}

}  // namespace

TEST(LineReader, SplitsLinesOnDescriptorsAndStreams) {
    struct Case { std::string input; std::size_t limit; std::vector<std::string> results; };
    const Case cases[] = {
        {"", 79, {"end"}},
        {"go\n", 79, {"line:go", "end"}},
        {"\n\n", 79, {"line:", "line:", "end"}},
        {"new\r\nsd 5\r\n", 79, {"line:new", "line:sd 5", "end"}},
        {"a\r\r\n", 79, {"line:a\r", "end"}},  // only one "\r" goes
        {"last line", 79, {"line:last line", "end"}},
        {"12345\n", 5, {"line:12345", "end"}},
        {"12345\r\n", 5, {"line:12345", "end"}},
        {"123456\nok\n", 5, {"too long", "line:ok", "end"}},
        {"1234567890abc\r\nok", 5, {"too long", "line:ok", "end"}},
        {"1234567", 5, {"too long", "end"}},
        {std::string("a\0b\n", 4), 79, {"line:" + std::string("a\0b", 3), "end"}},
    };
    for (const Case& c : cases) {
        for (bool useFile : {false, true}) {
            SCOPED_TRACE(c.input + (useFile ? " (FILE*)" : " (fd)"));
            Pipe p(c.input);
            PipeLineReader piped(p, useFile);
            LineReader& reader = piped.reader;
            std::vector<std::string> got;
            for (std::size_t i = 0; i < c.results.size(); ++i) got.push_back(describe(reader.readLine(c.limit)));
            EXPECT_EQ(got, c.results);
        }
    }
}

// The cap counts the line's characters after one trailing "\r" is dropped: a
// line of exactly the cap is read whole with either ending, one more character
// is too long, and a line too long keeps its first cap characters.
TEST(LineReader, CapCountsTheLineWithoutItsCarriageReturn) {
    for (std::size_t cap : {std::size_t(1), std::size_t(79), std::size_t(65536)}) {
        for (const char* ending : {"\n", "\r\n"}) {
            for (bool useFile : {false, true}) {
                SCOPED_TRACE("cap " + std::to_string(cap) + (ending[0] == '\r' ? " CRLF" : " LF") +
                             (useFile ? " (FILE*)" : " (fd)"));
                const std::string atCap(cap, 'a'), overCap = std::string(cap, 'b') + "c";
                // A pipe holds at least 64 KB; the reader drains it as it goes.
                Pipe p("", false);
                std::thread writer([&] {
                    const std::string bytes = atCap + ending + overCap + ending + "k" + ending;
                    std::size_t done = 0;
                    while (done < bytes.size()) {
                        const ssize_t n = write(p.writeFd, bytes.data() + done, bytes.size() - done);
                        if (n <= 0) break;
                        done += std::size_t(n);
                    }
                    p.closeWrite();
                });
                PipeLineReader piped(p, useFile);
                LineReader& reader = piped.reader;
                const LineResult exact = reader.readLine(cap);
                const LineResult over = reader.readLine(cap);
                const LineResult next = reader.readLine(cap);
                writer.join();
                EXPECT_EQ(exact.status, LineStatus::Line);
                EXPECT_EQ(exact.text, atCap);
                EXPECT_EQ(over.status, LineStatus::TooLong);
                EXPECT_EQ(over.text, std::string(cap, 'b'));
                EXPECT_EQ(describe(next), "line:k");
            }
        }
    }
}

TEST(LineReader, NeverReadsAheadOfTheLine) {
    for (bool useFile : {false, true}) {
        Pipe p("first\nsecond\n");
        PipeLineReader piped(p, useFile);
        LineReader& reader = piped.reader;
        EXPECT_EQ(describe(reader.readLine(79)), "line:first");
        EXPECT_TRUE(inputWaiting(p.readFd));
        char rest[32] = {};
        EXPECT_EQ(read(p.readFd, rest, sizeof rest), 7);
        EXPECT_EQ(std::string(rest), "second\n");
    }
}

TEST(LineReader, InputWaitingOnlyForRealBytes) {
    Pipe p("", false);
    EXPECT_FALSE(inputWaiting(p.readFd));  // open and empty
    ASSERT_EQ(write(p.writeFd, "x\n", 2), 2);
    EXPECT_TRUE(inputWaiting(p.readFd));
    LineReader reader(p.readFd);
    EXPECT_EQ(describe(reader.readLine(79)), "line:x");
    EXPECT_FALSE(inputWaiting(p.readFd));
    p.closeWrite();
    EXPECT_FALSE(inputWaiting(p.readFd));  // end of file is not input

    int devNull = open("/dev/null", O_RDONLY);
    ASSERT_GE(devNull, 0);
    EXPECT_FALSE(inputWaiting(devNull));
    close(devNull);
    EXPECT_FALSE(inputWaiting(-1));
}

// The end of input is what no byte can follow any more: bytes still to read,
// or an open writer, are not an end; a regular file is at its end once read.
TEST(LineReader, InputEndedOnlyWhenNothingMoreCanCome) {
    Pipe p("x\n", false);
    EXPECT_FALSE(inputEnded(p.readFd));  // bytes waiting
    p.closeWrite();
    EXPECT_FALSE(inputEnded(p.readFd));  // the writer went, its bytes are still there
    LineReader reader(p.readFd);
    EXPECT_EQ(describe(reader.readLine(79)), "line:x");
    EXPECT_TRUE(inputEnded(p.readFd));
    Pipe writerOpen("", false);
    EXPECT_FALSE(inputEnded(writerOpen.readFd));  // empty, but the writer may still send

    char name[] = "/tmp/tavi-input-XXXXXX";
    const int file = mkstemp(name);
    ASSERT_GE(file, 0);
    unlink(name);
    ASSERT_EQ(write(file, "go\n", 3), 3);
    ASSERT_EQ(lseek(file, 0, SEEK_SET), 0);
    EXPECT_FALSE(inputEnded(file));
    LineReader fileReader(file);
    EXPECT_EQ(describe(fileReader.readLine(79)), "line:go");
    EXPECT_TRUE(inputEnded(file));
    close(file);

    const int devNull = open("/dev/null", O_RDONLY);
    ASSERT_GE(devNull, 0);
    EXPECT_TRUE(inputEnded(devNull));
    close(devNull);
    EXPECT_FALSE(inputEnded(-1));
}

// A non-blocking input that has nothing yet is waited for, not taken for an
// end: the line written after a pause is read, and only the writer's going
// ends the input. The waiting and end tests answer as for a blocking input.
TEST(LineReader, WaitsOnANonBlockingInput) {
    for (bool useFile : {false, true}) {
        SCOPED_TRACE(useFile ? "FILE*" : "fd");
        Pipe p("", false);
        ASSERT_EQ(fcntl(p.readFd, F_SETFL, fcntl(p.readFd, F_GETFL) | O_NONBLOCK), 0);
        EXPECT_FALSE(inputWaiting(p.readFd));
        EXPECT_FALSE(inputEnded(p.readFd));
        PipeLineReader piped(p, useFile);
        LineReader& reader = piped.reader;
        std::thread lateWriter([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (write(p.writeFd, "late\n", 5) != 5) ADD_FAILURE() << "write";
        });
        EXPECT_EQ(describe(reader.readLine(79)), "line:late");
        lateWriter.join();
        EXPECT_FALSE(inputWaiting(p.readFd));
        EXPECT_FALSE(inputEnded(p.readFd));
        ASSERT_EQ(write(p.writeFd, "next\n", 5), 5);
        EXPECT_TRUE(inputWaiting(p.readFd));
        EXPECT_EQ(describe(reader.readLine(79)), "line:next");
        p.closeWrite();
        EXPECT_TRUE(inputEnded(p.readFd));
        EXPECT_FALSE(inputWaiting(p.readFd));
        EXPECT_EQ(describe(reader.readLine(79)), "end");
        if (piped.file != nullptr) {
            EXPECT_FALSE(std::ferror(piped.file));
            EXPECT_TRUE(std::feof(piped.file));
        }
    }
}

namespace {

// Reads from fd until text has arrived or the time is up; returns all read.
std::string readUntil(int fd, const std::string& text, int timeoutMs) {
    std::string got;
    std::int64_t deadline = nowMs() + timeoutMs;
    while (got.find(text) == std::string::npos && nowMs() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buf[256];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, std::size_t(n));
    }
    return got;
}

}  // namespace

TEST(LineReader, StandardInputFlushesThePromptAndLeavesTheRestWaiting) {
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    std::cout.flush();
    std::fflush(stdout);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        LineReader& reader = getStandardInputReader();
        std::cout << "TAVI> ";  // no line end, no flush
        LineResult first = reader.readLine(79);
        std::cout << "[" << first.text << "] waiting=" << inputWaiting() << "\n";
        LineResult second = reader.readLine(79);
        std::cout << "[" << second.text << "]\n";
        LineResult third = reader.readLine(79);
        std::cout << "end=" << (third.status == LineStatus::EndOfInput) << " waiting=" << inputWaiting()
                  << std::endl;
        _exit(0);
    }
    close(in[0]);
    close(out[1]);
    std::string shown = readUntil(out[0], "TAVI> ", 10000);
    EXPECT_EQ(shown, "TAVI> ");
    ASSERT_EQ(write(in[1], "hello\r\nworld\n", 13), 13);
    close(in[1]);
    shown += readUntil(out[0], "waiting=0\n", 10000);
    int status = 0;
    waitpid(child, &status, 0);
    close(out[0]);
    EXPECT_EQ(shown, "TAVI> [hello] waiting=1\n[world]\nend=1 waiting=0\n");
}
