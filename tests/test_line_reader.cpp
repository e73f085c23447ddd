#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <vector>

#include <unistd.h>

#include "control/line_reader.h"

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
            std::FILE* file = nullptr;
            if (useFile) {
                file = fdopen(dup(p.readFd), "r");
                ASSERT_NE(file, nullptr);
                setvbuf(file, nullptr, _IONBF, 0);
            }
            LineReader reader = useFile ? LineReader(file) : LineReader(p.readFd);
            std::vector<std::string> got;
            for (std::size_t i = 0; i < c.results.size(); ++i) got.push_back(describe(reader.readLine(c.limit)));
            EXPECT_EQ(got, c.results);
            if (file != nullptr) std::fclose(file);
        }
    }
}

TEST(LineReader, NeverReadsAheadOfTheLine) {
    for (bool useFile : {false, true}) {
        Pipe p("first\nsecond\n");
        std::FILE* file = nullptr;
        if (useFile) {
            file = fdopen(dup(p.readFd), "r");
            setvbuf(file, nullptr, _IONBF, 0);
        }
        LineReader reader = useFile ? LineReader(file) : LineReader(p.readFd);
        EXPECT_EQ(describe(reader.readLine(79)), "line:first");
        EXPECT_TRUE(inputWaiting(p.readFd));
        char rest[32] = {};
        EXPECT_EQ(read(p.readFd, rest, sizeof rest), 7);
        EXPECT_EQ(std::string(rest), "second\n");
        if (file != nullptr) std::fclose(file);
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
