// Line reading for the suite and position files.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

// Longest line a suite or position file may hold.
constexpr std::size_t MAX_TEXT_LINE = 64 * 1024;

// Reads one line and drops one trailing "\r". A line over the cap is read to
// its end (so its tail never becomes a line of its own) and flagged too long.
bool readCappedLine(std::istream& in, std::string& line, bool& tooLong);

// Only regular files are opened as suites, position files and the like.
bool isRegularFile(const std::string& path);
