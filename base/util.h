// Small helpers shared by every subsystem: text trimming, ASCII character
// classes, saturating number reading, the error of a console command, the
// checks of the checking builds and the millisecond clock.
#pragma once

#include <cstdint>
#include <string>

// Copy without leading and trailing blanks and tabs.
std::string trim(const std::string& text);

// ASCII-only classes: never <cctype> on a possibly negative char.
constexpr bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isAsciiLower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool isAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool isAsciiAlpha(char c) { return isAsciiLower(c) || isAsciiUpper(c); }
constexpr bool isAsciiAlnum(char c) { return isAsciiAlpha(c) || isAsciiDigit(c); }
constexpr bool isAsciiBlank(char c) { return c == ' ' || c == '\t'; }
constexpr bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// atoi's rules (leading white space, optional sign, digits up to the first
// non-digit, 0 when there are none) but saturating at the type's limits.
std::int64_t parseInt64(const std::string& text);
std::int32_t parseInt32(const std::string& text);

// Error of a console command: 0 no such command, 2 bad syntax or value,
// 3 file problem, 5 illegal move, 6 PGN error.
struct BadCmdException {
    std::string message;
    std::int32_t code = 0;
    BadCmdException(std::string m, std::int32_t c) : message(std::move(m)), code(c) {}
};

// Debug and sanitizer builds test what the hot code takes for granted (the
// preconditions and invariants it relies on) and stop the program with the
// failed condition; a release build compiles the tests away unevaluated.
#ifdef TAVI_CHECK_INVARIANTS
[[noreturn]] void failedCheck(const char* condition, const char* file, int line);
#define TAVI_CHECK(condition) ((condition) ? void(0) : failedCheck(#condition, __FILE__, __LINE__))
#else
#define TAVI_CHECK(condition) void(0)
#endif

// Monotonic milliseconds; only differences are meaningful.
std::int64_t nowMilliseconds();
