/*
 * Computes how long one engine search may run and keeps the clock state between engine moves.
 * searchBudget takes rawSearchBudget's figure for the clock mode (fixed per move, a share of the
 * whole game, or a share of the period), caps it and floors it at 1 ms. countMoveAgainstControl
 * and chargeClock update the fields the next budget reads. Every sum and product saturates at the
 * int64 bounds, and the argument readers throw BadCmdException code 2.
 */
#include "control/clock.h"

#include <algorithm>
#include <limits>

#include "base/util.h"

namespace {

constexpr std::int64_t I64_MAX = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t I64_MIN = std::numeric_limits<std::int64_t>::min();

// Before any new, setboard or level the period counter is 0; a whole period
// is then left.
std::int64_t movesLeftInPeriod(const ClockState& clock) {
    // A positive movesToGo is used as it is; otherwise the result is at least 1, so the division
    // in rawSearchBudget never divides by zero. For example, movesToGo 0 with movesPerControl 40
    // gives 40.
    if (clock.movesToGo > 0) return clock.movesToGo;
    return std::max<std::int64_t>(1, clock.movesPerControl);
}

std::int64_t wholeGameBudget(const ClockState& clock) {
    const std::int64_t base = clock.baseTime;
    // Negating I64_MIN would overflow, so I64_MAX stands in for it.
    const std::int64_t d =
        saturatingAdd(base, clock.timeLeft == I64_MIN ? I64_MAX : -clock.timeLeft);
    std::int64_t t;
    // A d below 0 means more time is left than the base; then a plain fiftieth of timeLeft is
    // taken.
    if (d < 0) {
        t = clock.timeLeft / 50;
    } else {
        // timeLeft * (2 * base - timeLeft) / (50 * base): a fiftieth of the base
        // time with a full clock, falling to 0 as the clock runs out.
        const double b = double(base), dd = double(d);
        // This is done in double so that b * b cannot overflow. With base 300000 and timeLeft
        // 150000, d is 150000 and (9e10 - 2.25e10) / 1.5e7 gives 4500 ms.
        double value = (b * b - dd * dd) / (b * 50.0);
        value = std::clamp(value, -9.0e18, 9.0e18);
        t = std::int64_t(value);
    }
    // With under 10 s left only 70 percent of the increment is added, so 2000 ms adds 1400.
    if (clock.timeLeft < 10000)
        t = saturatingAdd(t, std::int64_t(clock.increment) * 70 / 100);
    else
        t = saturatingAdd(t, clock.increment);
    return std::max<std::int64_t>(t, 1);
}

[[noreturn]] void refuse(const char* message) { throw BadCmdException(message, 2); }

}  // namespace

// The bound is checked before adding, so the sum never overflows: I64_MAX - 5 plus 10 gives
// I64_MAX.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    if (b > 0 && a > I64_MAX - b) return I64_MAX;
    if (b < 0 && a < I64_MIN - b) return I64_MIN;
    return a + b;
}

std::int64_t saturatingMultiply(std::int64_t a, std::int64_t b) {
    if (a == 0 || b == 0) return 0;
    const bool negative = (a < 0) != (b < 0);
    // Magnitudes as unsigned, so that the minimum value is no special case.
    const std::uint64_t ua = a < 0 ? 0 - std::uint64_t(a) : std::uint64_t(a);
    const std::uint64_t ub = b < 0 ? 0 - std::uint64_t(b) : std::uint64_t(b);
    // A negative product may reach a magnitude one larger than a positive one, because I64_MIN has
    // no positive counterpart.
    const std::uint64_t limit = negative ? std::uint64_t(I64_MAX) + 1 : std::uint64_t(I64_MAX);
    // ub is not 0 here, and ua > limit / ub holds exactly when ua * ub exceeds limit.
    if (ua > limit / ub) return negative ? I64_MIN : I64_MAX;
    const std::uint64_t product = ua * ub;
    return negative ? std::int64_t(0 - product) : std::int64_t(product);
}

std::int64_t rawSearchBudget(const ClockState& clock, int gamePly) {
    if (clock.clockMode == 0) return clock.baseTime;
    if (clock.movesPerControl == 0) return wholeGameBudget(clock);
    // With timeLeft 300000, movesToGo 40 and no increment this gives 293800 / 40 = 7345 ms; before
    // ply 30 the step below adds 734, for 8079. Below the reserve the share turns negative.
    std::int64_t b = saturatingAdd(clock.timeLeft, -PERIOD_RESERVE_MS) / movesLeftInPeriod(clock);
    b = saturatingAdd(b, clock.increment);
    // b * 110 / 100 truncated equals b + b / 10 truncated, without the overflow.
    if (gamePly < OPENING_PLIES) b = saturatingAdd(b, b / 10);
    return b;
}

std::int64_t searchBudget(const ClockState& clock, int gamePly) {
    std::int64_t b = rawSearchBudget(clock, gamePly);
    // Outside mode 0 the budget is capped: with timeLeft 3000, a raw 8079 becomes 2000.
    if (clock.clockMode != 0) b = std::min(b, saturatingAdd(clock.timeLeft, -BUDGET_SAFETY_MARGIN_MS));
    return std::max<std::int64_t>(b, 1);
}

void countMoveAgainstControl(ClockState& clock) {
    if (clock.movesPerControl == 0) return;
    clock.movesToGo -= 1;
    // A counter already at 0 also starts a new period. A movesToGo of 1 becomes movesPerControl
    // again, and baseTime is added to timeLeft.
    if (clock.movesToGo <= 0) {
        clock.movesToGo = clock.movesPerControl;
        clock.timeLeft = saturatingAdd(clock.timeLeft, clock.baseTime);
    }
}

void chargeClock(ClockState& clock, std::int64_t elapsedMs) {
    clock.timeLeft = saturatingAdd(clock.timeLeft, -elapsedMs);
}

TimeControl parseLevelArgument(const std::string& argument) {
    TimeControl control;
    const std::size_t movesEnd = argument.find_first_of(" \t");
    const std::string movesField = argument.substr(0, movesEnd);
    const std::int64_t moves = parseInt64(movesField);
    if (moves < 0) refuse("Illegal value for number of moves.");
    control.moves = std::int32_t(std::min<std::int64_t>(moves, std::numeric_limits<std::int32_t>::max()));

    const std::string rest = movesEnd == std::string::npos ? std::string() : trim(argument.substr(movesEnd));
    // Only a blank ends the time field.
    const std::size_t blank = rest.find(' ');
    const std::size_t colon = rest.find(':');
    std::int64_t minutes = 0, seconds = 0;
    if (colon != std::string::npos) {
        minutes = parseInt64(rest.substr(0, colon));
        // Seconds end at the blank after the colon. "40 5:30 2" gives minutes 5, seconds 30, a
        // base of 330000 ms and an increment of 2000 ms.
        const std::size_t secondsEnd = (blank == std::string::npos || blank < colon) ? rest.size() : blank;
        seconds = parseInt64(rest.substr(colon + 1, secondsEnd - colon - 1));
    } else {
        minutes = parseInt64(rest.substr(0, blank));
    }
    const std::int64_t base =
        saturatingMultiply(saturatingAdd(saturatingMultiply(minutes, 60), seconds), 1000);
    // A total of zero, as in "40 0", is refused, and so is any negative total.
    if (base <= 0) refuse("Illegal value for timecontrol.");
    control.baseTime = base;

    std::int64_t increment = 0;
    if (blank != std::string::npos) {
        const std::string incrementText = trim(rest.substr(blank + 1));
        if (!incrementText.empty()) increment = saturatingMultiply(parseInt64(incrementText), 1000);
    }
    // Saturation pushes an oversized increment past the 32-bit limit, so it is refused rather than
    // wrapped.
    if (increment < 0 || increment > std::numeric_limits<std::int32_t>::max())
        refuse("Illegal value for increment.");
    control.increment = std::int32_t(increment);
    return control;
}

std::int64_t parseSetTimeArgument(const std::string& argument) {
    const std::int64_t seconds = parseInt64(argument);
    if (seconds <= 0) refuse("Illegal value for time.");
    return saturatingMultiply(seconds, 1000);
}

std::int64_t parseTimeArgument(const std::string& argument) {
    const std::int64_t centiseconds = parseInt64(argument);
    if (centiseconds <= 0) refuse("Illegal value for timecontrol.");
    return saturatingMultiply(centiseconds, 10);
}
