// EPD test suites: reading an EPD line, the suite runner (its files, "loser.epd",
// the per-run file and "results.unl", are opened and held by EpdReports) and
// the date texts.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "position/types.h"

class Board;

constexpr int EPD_KIND_NONE = 0;
constexpr int EPD_KIND_AVOID = 1;  // am
constexpr int EPD_KIND_BEST = 2;   // bm

// Sets the Board up from the line's four position fields and reads its id,
// am and bm operations. False when the line cannot be read: fewer than four
// blanks, a refused position, a second am/bm, a move parseSAN rejects.
bool parseEPDLine(const std::string& line, std::string& id, int& kind, std::vector<Move>& moves,
                  Board& board);

// "%02i%02i%02i%02i%02i%04i" (hour minute second day month year) and
// "%02i/%02i/%04i" (day/month/year), both in UTC.
std::string formatTimeStamp(std::time_t when);
std::string formatDateString(std::time_t when);
std::string currentTimeStamp();
std::string currentDateString();

// What one search of the suite yields.
struct EpdSearchResult {
    Move move;               // the engine's move (first PV move)
    int score = 0;
    int depth = 0;           // depth reached
    std::int64_t solveTime = -1;  // ms, -1 when not solved
    double nodes = 0;        // nodes plus quiescence nodes
    double betaCutoffs = 0;
    double firstMoveCutoffs = 0;
};

// The engine services a suite run needs; the console command wires them to
// the controller and the search, tests to fakes.
struct EpdEngine {
    Board* board = nullptr;
    std::string epdDirectory;
    // The engine's log (-1 for none): a suite that is this file is read whole
    // first, since the run's own lines go to it.
    int logDescriptor = -1;
    std::int64_t hashSizeBytes = 0;
    // Switches the clock to a fixed time per move.
    std::function<void(std::int64_t milliseconds)> setFixedMoveTime;
    // Searches the Board's position for the given time.
    std::function<EpdSearchResult(std::int64_t milliseconds, const std::vector<Move>& moves,
                                  bool bestMoveMode)>
        search;
    std::function<std::time_t()> clock = [] { return std::time(nullptr); };
};

// runepd [+] <file> <seconds> [<filter>]; throws BadCmdException on bad
// arguments or files before anything is changed, and "Couldn't read
// '<path>'." (3) after the statistic of a run whose suite could not be read
// to its end (such a run is not recorded).
void runEpdSuite(const std::string& arguments, EpdEngine& engine, std::ostream& out);
