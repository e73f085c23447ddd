// Perft: the leaf count of the legal move tree, for checking generation and
// make/unmake against published counts.
#include <algorithm>
#include <string>

#include "base/tee_stream.h"
#include "base/util.h"
#include "position/board.h"
#include "position/move_making.h"
#include "search/search.h"

int Search::maxPerftDepth() const {
    // Every ply of the walk takes one game-record entry and one ply list.
    return std::min(GAME_RECORD_SIZE - board->gamePly(), MAX_PLY);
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

namespace {

using namespace move_making;

// Whether the move just made by Colour left its king unattacked. Only a move
// from the king's lines (`kingLines`, see kingLineSquares) needs a look;
// evasions are legal by construction and come with no lines.
template <int Colour>
inline bool legalAfter(const Board& b, const Move m, u64 kingLines) {
    return !needsLegalityTest(m, kingLines) || legalAfterMoveNotInCheck<Colour>(b, m);
}

// The recursion with the side to move fixed per ply, so that make, unmake and
// the legality test compile to the one colour's paths.
template <int Colour>
void walk(Board& b, std::uint64_t& nodes, int depth, int ply) {
    const bool inCheck = b.inCheck(Colour);
    if (inCheck) {
        b.generateEvasions(ply);
    } else {
        b.generateMoves(ply, true);
    }
    const u64 kingLines = inCheck ? 0 : kingLineSquares<Colour>(b);
    const PlyMoveList& list = b.plyLists[ply];
    const int count = list.count;
    const SavedPosition before = savePosition(b);
    if (depth == 1) {
        // Counted in a local: through `nodes` every leaf would wait on the
        // board's stores, which could alias it.
        std::uint64_t leaves = 0;
        // Every move from here records the same state word and key.
        writeEntryState(b, before.state);
        for (int i = 0; i < count; ++i) {
            const Move m = list.moves[i];
            makeMoveFrom<Colour, true>(b, m, before);
            leaves += legalAfter<Colour>(b, m, kingLines);
            unmakeToSaved<Colour>(b, m, before);
        }
        nodes += leaves;
        return;
    }
    for (int i = 0; i < count; ++i) {
        const Move m = list.moves[i];
        makeMoveFrom<Colour>(b, m, before);
        if (legalAfter<Colour>(b, m, kingLines)) walk<Side<Colour>::other>(b, nodes, depth - 1, ply + 1);
        unmakeToSaved<Colour>(b, m, before);
    }
}

}  // namespace

void Search::perftWalk(int depth, int ply) {
    if (depth == 0) {
        ++nodes;
        return;
    }
    Board& b = *board;
    if (b.sideToMove == WHITE) {
        walk<WHITE>(b, nodes, depth, ply);
    } else {
        walk<BLACK>(b, nodes, depth, ply);
    }
}
