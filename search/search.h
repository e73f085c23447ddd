// The search record: counters, time limit and stop flag, aspiration window,
// the hint move, the triangular principal-variation table and the options.
// One object lives for the whole run; it is never reset as a whole between
// searches (the check mask, the hint and the PV moves carry over).
#pragma once

#include <cstddef>
#include <cstdint>

#include "position/types.h"

class Board;

// Score units: centipawns from the side to move.
constexpr int INFINITE_SCORE = 100000;   // window bound standing for infinity
constexpr int MATE_SCORE = 100000;       // mate at ply p scores MATE_SCORE - p
constexpr int MATE_BAND = 99900;         // beyond +-MATE_BAND a score is a mate score
constexpr int ONE_PLY = 16;              // node depths count sixteenths of a ply
// Extension of the moves of a position in check with a single legal reply,
// at the root and in the node alike.
constexpr int SINGLE_REPLY_EXTENSION = 12;
constexpr int MAX_ROOT_MOVES = MAX_MOVES;  // the one move-list capacity

// Where a PV cell's move came from.
constexpr int PV_SEARCHED = 1;
constexpr int PV_QUIESCENCE = 2;
constexpr int PV_FROM_HASH = 16;
constexpr int PV_END = 32;

// Node-check mask: a time check every mask + 1 nodes, kept within these bounds.
constexpr std::uint32_t NODE_CHECK_MASK_DEFAULT = 0x7fff;
constexpr std::uint32_t NODE_CHECK_MASK_SHORT = 0x3fff;
constexpr std::uint32_t NODE_CHECK_MASK_MIN = 0x1fff;
constexpr std::uint32_t NODE_CHECK_MASK_MAX = 0x3ffff;
// Between two time checks the clock is read every 2^10 nodes (well under a
// millisecond of search): the checks may lie up to 2^18 nodes apart, a
// fraction of a second, and neither a spent budget nor the opponent's move
// may wait that long.
constexpr std::uint32_t CLOCK_READING_MASK = 0x3ff;
// A clock reading polls standard input when this much time has passed since
// the last poll.
constexpr std::int64_t INPUT_POLL_GAP_MS = 1;

// The budget of a search that runs until input arrives (ponder, analyze):
// ten hours. A search given this much or more also ends when standard input
// has ended, since no input can come any more; a search with a real budget
// runs to its limit.
constexpr std::int64_t OPEN_ENDED_SEARCH_MS = 36000000;

struct PvEntry {
    Move move;
    std::int32_t tag = 0;
};
static_assert(sizeof(PvEntry) == 8, "PV cell is a move and a tag");

class Search {
public:
    // Seams for the time check: the clock, the "input is waiting" poll and the
    // "input has ended" poll.
    using ClockFunction = std::int64_t (*)();
    using InputPollFunction = bool (*)();

    explicit Search(Board* board);
    // The record starts zero-filled, every field, whether initialised below
    // or not (the ponder choice reads PV cells beyond the PV length).
    static void* operator new(std::size_t size);
    static void operator delete(void* memory) noexcept;
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    // Triangular PV: row ply takes the move and the row below it.
    void updatePV(int ply, Move move, int tag);
    void resetPV(int ply);
    Move hintMove() const { return ponderMove; }

    // Asked at every node: a clock reading is due every 2^10 nodes (or at
    // every time check, where a caller has made their interval shorter).
    bool timeCheckDue() const { return ((nodes + qNodes) & nodeCheckMask & CLOCK_READING_MASK) == 0; }
    // True when the search must stop: the time is up or input waits, or, in a
    // search that waits for input, input has ended. Every nodeCheckMask + 1
    // nodes it is the time check, which counts in timeChecks and adapts the
    // mask so that these checks fall 150 to 300 ms apart; in between it is a
    // clock reading, which tests the time at once and standard input when the
    // last poll is INPUT_POLL_GAP_MS old.
    bool checkTime();

    // Largest perft depth the game record and the ply lists leave room for.
    int maxPerftDepth() const;
    // Counts and prints the leaves of the legal move tree; refuses a depth
    // outside 0..maxPerftDepth() with BadCmdException code 2.
    void perft(int depth);
    void perftWalk(int depth, int ply);

    void setClock(ClockFunction clock) { clockFunction = clock; }
    void setInputPoll(InputPollFunction poll) { inputPollFunction = poll; }
    void setInputEndPoll(InputPollFunction poll) { inputEndFunction = poll; }
    std::int64_t now() const { return clockFunction(); }

    Board* board = nullptr;
    std::uint64_t nodes = 0;
    std::uint64_t qNodes = 0;
    std::uint64_t betaCutoffs = 0;
    std::uint64_t firstMoveCutoffs = 0;
    std::uint64_t hashHits = 0;
    std::int32_t mateThreatExtensions = 0;
    std::int32_t checkExtensions = 0;
    std::int32_t exchangeExtensions = 0;
    std::int32_t singleMoveExtensions = 0;
    std::int32_t futilityPrunes = 0;
    std::uint64_t rootMoveNodes[MAX_ROOT_MOVES] = {};
    std::int64_t startTime = 0;
    bool stop = false;
    double timeLimit = 0.0;
    std::uint64_t timeChecks = 0;
    std::uint32_t nodeCheckMask = 0;
    std::uint32_t hashAge = 0;
    std::int32_t iterationDepth = 0;
    std::int32_t windowAlpha = 0;
    std::int32_t windowBeta = 0;
    Move ponderMove;
    bool ponderMoveValid = false;
    bool pondering = false;
    PvEntry pv[MAX_PLY][MAX_PLY] = {};
    std::int32_t pvLength[MAX_PLY] = {};
    std::int32_t lastPrintedScore = 0;
    bool useExtensions = false;
    bool useNullMove = false;
    bool useFutilityPruning = false;
    bool noPost = false;
    // Set by think: the search has the open-ended budget.
    bool waitsForInput = false;
    // Clock time of the last poll of standard input.
    std::int64_t lastInputPoll = 0;

private:
    ClockFunction clockFunction = nullptr;
    InputPollFunction inputPollFunction = nullptr;
    InputPollFunction inputEndFunction = nullptr;

public:
    // --- search proper ---
    // Iterative deepening. time in ms; ponder searches the position after the
    // hint move; expected moves (may be null) drive the solve-time measurement:
    // in best-move mode a first PV move in the list counts as solved, otherwise
    // one outside it. Leaves the move to play in pv[0][0] (no move when the side
    // to move has none) and the hint in ponderMove. Returns the score of the
    // last iteration that finished.
    int think(std::int64_t timeMs, int* outDepth, bool ponder, int maxDepth,
              const std::vector<Move>* expected, std::int64_t* solveTime, bool bestMoveMode);
    int rootSearch(int alpha, int beta, int depth, const std::vector<Move>* expected,
                   std::int64_t* solveTime, bool bestMoveMode, std::int64_t solveStart);
    // Interior node; depth in sixteenths of a ply, at least one ply.
    int search(int alpha, int beta, int depth, int ply, bool afterNull, bool inCheck);
    int quiesce(int ply, int alpha, int beta);
    bool nullMoveAllowed(int beta, int depth, int& reduction) const;

    // One thinking line (final, fail high, fail low, else new best); returns score.
    int printSearchInfo(int depth, int score, bool final, bool failLow, bool failHigh);
    // Statistics block and score line after a search that was not pondering.
    void printStatistics(int score);

    // Destinations of the thinking output; null routes by the configuration
    // and the log stream (tests point it at their own streams).
    const struct ThinkingStreams* streamOverride = nullptr;

private:
    void solveCheck(const std::vector<Move>* expected, std::int64_t* solveTime, bool bestMoveMode,
                    std::int64_t solveStart);
    void choosePonderMove();
    // The chosen move must be legal here: a search stopped before any root
    // move finished still holds the previous search's move.
    void ensureLegalBestMove();
    struct ThinkingStreams thinkingStreams() const;
    // Returned instead of searching when the game record or the ply tables
    // have no room left for another level.
    bool noRoomBelow(int ply) const;

    class Eval* eval = nullptr;
    class RecogTable* recognizers = nullptr;
    PlyMoveList savedRootList;  // ply list 0 while a thinking line walks the PV
};
