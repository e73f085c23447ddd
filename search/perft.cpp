// Perft: the leaf count of the legal move tree, for checking generation and
// make/unmake against published counts.
#include <algorithm>
#include <string>

#include "control/tee_stream.h"
#include "position/board.h"
#include "position/util.h"
#include "search/search.h"

int Search::maxPerftDepth() const {
    // Every ply of the walk takes one game-record entry and one ply list.
    return std::min(GAME_RECORD_SIZE - board->historyLength, MAX_PLY);
}

void Search::perft(int depth) {
    Board& b = *board;
    const int limit = maxPerftDepth();
    if (depth < 0 || depth > limit) {
        b.generateMoves(0, true);
        throw BadCmdException("Perft depth must be between 0 and " + std::to_string(limit) + ".", 2);
    }
    nodes = 0;
    startTime = now();
    perftWalk(depth, 0);
    const std::int64_t elapsedMs = now() - startTime;
    const double seconds = double(elapsedMs) / 1000.0;
    // A walk under a millisecond still gets a finite rate.
    const double rate = double(nodes) / (double(std::max<std::int64_t>(elapsedMs, 1)) / 1000.0);
    b.generateMoves(0, true);

    TeeStream& out = getTeeStream();
    out << "PERFT ... DEPTH = " << depth << '\n'
        << '\n'
        << "NODES       = " << nodes << '\n'
        << "TIME USED   = " << seconds << '\n'
        << "NODES/SEC   = " << rate << '\n'
        << '\n';
    out.flush();
}

void Search::perftWalk(int depth, int ply) {
    if (depth == 0) {
        ++nodes;
        return;
    }
    Board& b = *board;
    const bool inCheck = b.inCheck(b.sideToMove);
    // Evasions are legal by construction; other moves are tested after make.
    if (inCheck) {
        b.generateEvasions(ply);
    } else {
        b.generateMoves(ply, true);
    }
    const PlyMoveList& list = b.plyLists[ply];
    const int count = list.count;
    if (depth == 1) {
        for (int i = 0; i < count; ++i) {
            b.makeMove(list.moves[i]);
            if (inCheck || b.isPositionLegal()) ++nodes;
            b.unmakeMove();
        }
        return;
    }
    for (int i = 0; i < count; ++i) {
        b.makeMove(list.moves[i]);
        if (inCheck || b.isPositionLegal()) perftWalk(depth - 1, ply + 1);
        b.unmakeMove();
    }
}
