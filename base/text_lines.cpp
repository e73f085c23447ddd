/*
 * Reads lines of suite and position files with a length cap, and tests whether a path is a regular
 * file.
 */
#include "base/text_lines.h"

#include <cstdio>
#include <filesystem>

bool readCappedLine(std::istream& in, std::string& line, bool& tooLong) {
    line.clear();
    tooLong = false;
    int c = in.get();
    // End of file before any character means no line, while "\n" alone gives an empty line and
    // true.
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = in.get()) {
        // Characters past the cap are dropped, but the loop reads on to the newline.
        if (line.size() < MAX_TEXT_LINE)
            line.push_back(char(c));
        else
            tooLong = true;
    }
    // For example, "abc\r\n" gives "abc".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

bool isRegularFile(const std::string& path) {
    // With the error_code overload, a missing path or a failing check gives false instead of
    // throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}
