// The protocol's line input, on a stream that holds the bytes a GUI would send.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "control/xboard.h"

namespace {

std::vector<std::string> readAllLines(const std::string& bytes) {
    std::FILE* input = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), input);
    std::rewind(input);
    std::vector<std::string> lines;
    std::string line;
    while (readProtocolLine(input, line)) lines.push_back(line);
    std::fclose(input);
    return lines;
}

}  // namespace

TEST(ProtocolLineInput, SplitsLinesDropsOneCarriageReturnAndCutsLongLines) {
    const std::string limit(XBoardInterface::MAX_LINE, 'x');
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"\n", {""}},
        {"new\ne2e4\n", {"new", "e2e4"}},
        {"last line without newline", {"last line without newline"}},
        {"protover 2\r\n", {"protover 2"}},
        {"two\r\r\n", {"two\r"}},
        {"inner\rreturn\n", {"inner\rreturn"}},
        {limit + "\n", {limit}},
        {limit + "\r\n", {limit}},
        // The tail of an over-long line is thrown away, never read as a line.
        {limit + "e2e4\nquit\n", {limit, "quit"}},
        {limit + std::string(5000, 'y') + "\r\ngo\n", {limit, "go"}},
    };
    for (const Case& c : cases) EXPECT_EQ(readAllLines(c.bytes), c.lines) << c.bytes.substr(0, 40);
}
