// Legal moves without gtest, for the tests, the fuzz targets and the tools.
#pragma once

#include <string>
#include <vector>

#include "position/board.h"

namespace testhelp {

// The moves of ply list `ply` as last generated that do not leave the mover's
// king attacked, in list order.
inline std::vector<Move> legalOfList(Board& b, int ply) {
    const PlyMoveList& list = b.plyLists[ply];
    const std::vector<Move> generated(list.moves, list.moves + list.count);
    std::vector<Move> legal;
    for (const Move& m : generated) {
        b.makeMove(m);
        if (b.isPositionLegal()) legal.push_back(m);
        b.unmakeMove();
    }
    return legal;
}

// Legal moves of the side to move, in list order (uses ply list `ply`).
inline std::vector<Move> legalMoves(Board& b, int ply = 0) {
    b.generateMoves(ply, true);
    return legalOfList(b, ply);
}

// Makes the coordinate move ("e2e4", "e7e8q"); false when no legal move here
// has that text.
inline bool playCoordinates(Board& b, const std::string& coordinates) {
    for (const Move& m : legalMoves(b)) {
        if (m.toCoordinates() == coordinates) {
            b.makeMove(m);
            return true;
        }
    }
    return false;
}

}  // namespace testhelp
