/*
 * Implements the helpers declared in util.h. Trimming moves two indices inward from the ends; the
 * integer readers follow atoi's rules but clamp to the type's limits instead of overflowing, and
 * the 32-bit reader clamps the 64-bit result. The clock reads the monotonic time in milliseconds,
 * and in checking builds a failed check is written straight to the standard error descriptor
 * before the program aborts.
 */
#include "base/util.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>

#include <unistd.h>

#include "base/unix_file.h"

std::string trim(const std::string& text) {
    // The indices meet on all-blank or empty input, giving an empty copy; for " \tab " begin stops
    // at 2 and end at 4, giving "ab". Newlines are kept, since only blanks and tabs count.
    std::size_t begin = 0, end = text.size();
    while (begin < end && isAsciiBlank(text[begin])) ++begin;
    while (end > begin && isAsciiBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::int64_t parseInt64(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && isAsciiSpace(text[i])) ++i;
    bool negative = false;
    // The sign is consumed whichever it is; only '-' sets negative.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    bool saturated = false;
    for (; i < text.size() && isAsciiDigit(text[i]); ++i) {
        int digit = text[i] - '0';
        // value * 10 + digit stays at or below max exactly when value <= (max - digit) / 10, so
        // the test itself never overflows.
        if (value > (max - digit) / 10) {
            saturated = true;
            continue;  // keep consuming digits
        }
        value = value * 10 + digit;
    }
    // Once saturated the accumulated value is ignored, so "-9223372036854775808" returns the
    // minimum even though its digits overflowed the positive range.
    if (saturated) return negative ? std::numeric_limits<std::int64_t>::min() : max;
    // Negation cannot overflow here because value never exceeds max.
    return negative ? -value : value;
}

std::int32_t parseInt32(const std::string& text) {
    std::int64_t v = parseInt64(text);
    // Clamps the 64-bit result: "3000000000" gives 2147483647 and "-3000000000" gives -2147483648.
    if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(v);
}

std::int64_t nowMilliseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Nanoseconds are truncated to whole milliseconds, so 1.9999 ms counts as 1.
    return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

#ifdef TAVI_CHECK_INVARIANTS
void failedCheck(const char* condition, const char* file, int line) {
    char message[512];
    const int length = std::snprintf(message, sizeof message, "%s:%d: check failed: %s\n", file, line, condition);
    // snprintf returns the length it wanted, which may exceed the buffer; the minimum writes only
    // what was stored, without the terminating NUL.
    if (length > 0) writeWholly(STDERR_FILENO, message, std::min(std::size_t(length), sizeof message - 1));
    std::abort();
}
#endif
