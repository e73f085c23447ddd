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
    std::function<void(bool on)> setExtensions;
    // Searches the Board's position to the given depth.
    std::function<MoveOrderingSearchResult(int depth)> search;
    std::function<std::int64_t()> clock;
};

// testmo <file> <depth>; throws BadCmdException on bad arguments, a file that
// cannot be opened and a line that is no FEN.
void runMoveOrderingTest(const std::string& arguments, MoveOrderingEngine& engine, std::ostream& out);
