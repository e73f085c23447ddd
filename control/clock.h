// Clock arithmetic of the engine move, free of the Board and the Controller:
// the time budget of one search, the period bookkeeping after an engine move,
// and the readers of the level, st and time arguments. All milliseconds are
// 64-bit and every sum or product saturates instead of wrapping.
#pragma once

#include <cstdint>
#include <string>

// The Controller's clock fields, as the budget needs them.
struct ClockState {
    std::int32_t clockMode = 1;        // 1 periods or increment, 0 fixed time per move
    std::int32_t movesPerControl = 40;  // 0: one period for the whole game
    std::int64_t baseTime = 300000;    // ms
    std::int32_t increment = 0;        // ms
    std::int64_t timeLeft = 0;         // ms, may be negative
    std::int32_t movesToGo = 0;
};

// A search never gets more than the time left minus this margin (the search
// looks at the clock only every few thousand nodes and may overrun a little).
constexpr std::int64_t BUDGET_SAFETY_MARGIN_MS = 1000;
// Time kept back from the period budget for the moves that follow.
constexpr std::int64_t PERIOD_RESERVE_MS = 6200;
// Games younger than this many plies get ten percent more time per move.
constexpr int OPENING_PLIES = 30;

// The budget as the clock mode gives it, before the cap: may be zero or
// negative in the period mode when the clock has run low.
std::int64_t rawSearchBudget(const ClockState& clock, int gamePly);
// The budget handed to the search. In clock mode 1 it is capped at the time
// left minus the margin; the result is at least 1 ms in every mode.
std::int64_t searchBudget(const ClockState& clock, int gamePly);

// Counts one engine move against the period: when it ends, the next period's
// moves and base time are added.
void countMoveAgainstControl(ClockState& clock);

// Charges a search's wall time to the clock (saturating).
void chargeClock(ClockState& clock, std::int64_t elapsedMs);

struct TimeControl {
    std::int32_t moves = 0;      // 0: one period for the game
    std::int64_t baseTime = 0;   // ms, above 0
    std::int32_t increment = 0;  // ms, 0 or above
};

// "<moves> <minutes[:seconds]> [<increment seconds>]", numbers read as atoi
// reads them. Throws BadCmdException code 2 with "Illegal value for number of
// moves.", "Illegal value for timecontrol." or "Illegal value for increment."
// (also for an increment that does not fit the 32-bit millisecond field).
TimeControl parseLevelArgument(const std::string& argument);
// "st <seconds>": milliseconds per move; throws "Illegal value for time.".
std::int64_t parseSetTimeArgument(const std::string& argument);
// "time <centiseconds>": milliseconds on the clock; throws "Illegal value for timecontrol.".
std::int64_t parseTimeArgument(const std::string& argument);

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b);
std::int64_t saturatingMultiply(std::int64_t a, std::int64_t b);
