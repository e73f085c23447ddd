// The move-ordering test: fixed-depth searches of a file of FEN positions
// with the search extensions off, and a report of tree sizes and cut-offs.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

class Board;

struct MoveOrderingSearchResult {
    double nodes = 0;
    double quiescenceNodes = 0;
    double betaCutoffs = 0;
    double firstMoveCutoffs = 0;
};

struct MoveOrderingEngine {
    Board* board = nullptr;
    std::string fenDirectory;
    // The engine's log (-1 for none): a position file that is this file is
    // read whole first.
    int logDescriptor = -1;
    std::function<void(bool on)> setExtensions;
    // Searches the Board's position to the given depth.
    std::function<MoveOrderingSearchResult(int depth)> search;
    std::function<std::int64_t()> clock;
};

// testmo <file> <depth>; throws BadCmdException on bad arguments, a file that
// cannot be opened or read to its end ("Couldn't read '<path>'.") and a line
// that is no FEN.
void runMoveOrderingTest(const std::string& arguments, MoveOrderingEngine& engine, std::ostream& out);
