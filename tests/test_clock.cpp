/*
 * Checks the search-time budget, the clock bookkeeping between moves and the parsers for
 * time-control arguments against fixed tables of expected values. The periods helper builds a
 * ClockState for a control of perControl moves with movesToGo still to play. The wholeGame helper
 * reuses it with zero moves per control and zero moves to go, the whole-game form. Each budget
 * case checks the unclamped rawSearchBudget, the clamped searchBudget, and that the clamped value
 * never exceeds baseTime in fixed mode or one less than the clock (at least 1) otherwise.
 */
#include <gtest/gtest.h>

#include <climits>

#include "base/util.h"
#include "control/clock.h"

namespace {

ClockState periods(std::int64_t left, int toGo, int perControl = 40, std::int64_t base = 300000,
                   int increment = 0) {
    ClockState c;
    // Mode 1 is the mode whose budget depends on timeLeft and movesToGo; the fixed case in
    // BudgetTable sets 0 instead.
    c.clockMode = 1;
    c.movesPerControl = perControl;
    c.baseTime = base;
    c.increment = increment;
    c.timeLeft = left;
    c.movesToGo = toGo;
    return c;
}

ClockState wholeGame(std::int64_t base, std::int64_t left, int increment) {
    return periods(left, 0, 0, base, increment);
}

}  // namespace

TEST(Clock, BudgetTable) {
    // Built by periods and then switched to mode 0, so timeLeft 10 and movesToGo 3 stay set; the
    // case shows that this mode ignores them and returns baseTime 5000.
    ClockState fixed = periods(10, 3);
    fixed.clockMode = 0;
    fixed.baseTime = 5000;
    // raw may be negative or larger than the clock, as the -120 for a 5000 ms clock shows; budget
    // is what searchBudget returns after clamping, 1 in that case.
    struct Case {
        const char* name;
        ClockState clock;
        int ply;
        std::int64_t raw;
        std::int64_t budget;
    } cases[] = {
        {"defaults at ply 0", periods(300000, 40), 0, 8079, 8079},
        {"defaults from ply 30", periods(300000, 40), 30, 7345, 7345},
        {"ply 29 still opening", periods(300000, 40), 29, 8079, 8079},
        {"movesToGo 0 counts as a full period", periods(300000, 0), 40, 7345, 7345},
        {"clock below the reserve", periods(5000, 10), 40, -120, 1},
        {"period with increment", periods(62000, 1, 40, 300000, 2000), 40, 57800, 57800},
        {"last move of the period", periods(20000, 1), 40, 13800, 13800},
        {"increment beyond the clock is capped", periods(4000, 1, 40, 300000, 10000), 40, 7800, 3000},
        {"whole game, full clock", wholeGame(300000, 300000, 0), 0, 6000, 6000},
        {"whole game, half clock", wholeGame(300000, 150000, 0), 0, 4500, 4500},
        {"whole game, empty clock", wholeGame(300000, 0, 0), 0, 1, 1},
        // Sudden death on its last second: every move gets the least budget,
        // so that hundreds of moves still fit.
        {"whole game, below the safety margin", wholeGame(60000, 500, 0), 0, 19, 1},
        {"whole game, more than the base", wholeGame(300000, 400000, 3000), 0, 8000 + 3000, 11000},
        // 309 + 12000 * 70 / 100 would spend more than the 8000 ms left.
        {"whole game, low clock with increment", wholeGame(120000, 8000, 12000), 0, 309 + 8400, 7000},
        {"fixed time per move ignores the clock", fixed, 0, 5000, 5000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rawSearchBudget(c.clock, c.ply), c.raw) << c.name;
        EXPECT_EQ(searchBudget(c.clock, c.ply), c.budget) << c.name;
        // With 4000 ms left and a 10000 ms increment the raw 7800 is cut to 3000, which is within
        // 4000 - 1.
        EXPECT_LE(searchBudget(c.clock, c.ply),
                  c.clock.clockMode == 0 ? c.clock.baseTime : std::max<std::int64_t>(1, c.clock.timeLeft - 1))
            << c.name;
    }
}

TEST(Clock, BudgetNeverOverflowsOnExtremeClocks) {
    // Every field at its limit, so adding the increment or the base to INT64_MAX would overflow,
    // yet the budget must stay positive.
    ClockState huge = periods(INT64_MAX, 1, 1, INT64_MAX, INT32_MAX);
    EXPECT_GT(searchBudget(huge, 0), 0);
    // A whole-game clock at INT64_MIN with the largest increment must still floor to 1 rather than
    // wrap.
    ClockState hugeWhole = wholeGame(INT64_MAX, INT64_MIN, INT32_MAX);
    EXPECT_EQ(searchBudget(hugeWhole, 0), 1);
    ClockState spent = periods(INT64_MIN, 40);
    EXPECT_EQ(searchBudget(spent, 0), 1);
}

TEST(Clock, PeriodEndsAfterItsMoves) {
    ClockState c = periods(300000, 40);
    // Thirty-nine moves bring movesToGo from 40 down to 1 without touching timeLeft; the fortieth
    // ends the period, resets movesToGo to 40 and adds baseTime, 300000 + 300000 = 600000.
    for (int move = 1; move < 40; ++move) countMoveAgainstControl(c);
    EXPECT_EQ(c.movesToGo, 1);
    EXPECT_EQ(c.timeLeft, 300000);
    countMoveAgainstControl(c);
    EXPECT_EQ(c.movesToGo, 40);
    EXPECT_EQ(c.timeLeft, 600000);

    // With no moves per control, movesToGo stays 0 and no time is added.
    ClockState whole = wholeGame(300000, 1000, 0);
    countMoveAgainstControl(whole);
    EXPECT_EQ(whole.movesToGo, 0);
    EXPECT_EQ(whole.timeLeft, 1000);

    // chargeClock subtracts with no floor: 600000 - 700000 leaves -100000.
    chargeClock(c, 700000);
    EXPECT_EQ(c.timeLeft, -100000);
}

TEST(Clock, LevelArguments) {
    // The argument is moves, base minutes with optional :seconds, and increment seconds; base and
    // increment come back in milliseconds, so "40 5:30 2" gives 330000 and 2000, text after a
    // number is ignored, and a non-numeric move count reads as 0.
    struct Case {
        const char* argument;
        int moves;
        std::int64_t base;
        int increment;
    } accepted[] = {
        {"40 5", 40, 300000, 0},
        {"40 5 0", 40, 300000, 0},
        {"40 0:30 0", 40, 30000, 0},
        {"0 2 12", 0, 120000, 12000},
        {"40   5  0", 40, 300000, 0},
        {"40\t5 1", 40, 300000, 1000},
        {"40 5:30 2", 40, 330000, 2000},
        {"+40 5x 3y", 40, 300000, 3000},
        {"abc 5", 0, 300000, 0},
        // A colon anywhere in the rest counts; a blank before it does not end the seconds.
        {"40 5 0:30", 40, 330000, 0},
        {"40 2147483 2147483", 40, 128848980000, 2147483000},
    };
    for (const Case& c : accepted) {
        const TimeControl t = parseLevelArgument(c.argument);
        EXPECT_EQ(t.moves, c.moves) << c.argument;
        EXPECT_EQ(t.baseTime, c.base) << c.argument;
        EXPECT_EQ(t.increment, c.increment) << c.argument;
    }
    // A refusal throws BadCmdException with code 2; "40 5 2147484" is refused because 2147484 *
    // 1000 = 2147484000 exceeds INT32_MAX, and when several fields are bad, as in "-1 0 -1", the
    // move count is the one reported.
    struct Refused {
        const char* argument;
        const char* message;
    } refused[] = {
        {"40 0 0", "Illegal value for timecontrol."},
        {"40", "Illegal value for timecontrol."},
        {"", "Illegal value for timecontrol."},
        {"40 -5 0", "Illegal value for timecontrol."},
        {"-1 5 0", "Illegal value for number of moves."},
        {"-1 0 -1", "Illegal value for number of moves."},
        {"40 5 -2", "Illegal value for increment."},
        {"40 5 2147484", "Illegal value for increment."},
        {"40 5 99999999999999999999", "Illegal value for increment."},
    };
    for (const Refused& r : refused) {
        try {
            parseLevelArgument(r.argument);
            // Reached only when the parser returns instead of throwing.
            ADD_FAILURE() << "accepted: " << r.argument;
        } catch (const BadCmdException& e) {
            EXPECT_EQ(e.message, r.message) << r.argument;
            EXPECT_EQ(e.code, 2);
        }
    }
}

TEST(Clock, SetTimeAndTimeArguments) {
    // parseSetTimeArgument scales by 1000 and parseTimeArgument by 10; a value beyond the int64
    // range saturates at INT64_MAX.
    EXPECT_EQ(parseSetTimeArgument("5"), 5000);
    EXPECT_EQ(parseTimeArgument("6000"), 60000);
    EXPECT_EQ(parseTimeArgument("99999999999999999999"), INT64_MAX);
    // Zero, negative, non-numeric and empty arguments are refused by both parsers, each with its
    // own message as checked below.
    for (const char* bad : {"0", "abc", "-3", ""}) {
        EXPECT_THROW(parseSetTimeArgument(bad), BadCmdException) << bad;
        EXPECT_THROW(parseTimeArgument(bad), BadCmdException) << bad;
    }
    try {
        parseSetTimeArgument("0");
    } catch (const BadCmdException& e) {
        EXPECT_EQ(e.message, "Illegal value for time.");
    }
    try {
        parseTimeArgument("0");
    } catch (const BadCmdException& e) {
        EXPECT_EQ(e.message, "Illegal value for timecontrol.");
    }
}
