// FEN text from the fuzzer sets the Board up; a refused text must leave the
// Board untouched. An accepted position has its moves generated two plies
// deep, every move made and unmade, and the Board's invariants checked: make
// and unmake restore every field, evasions are exactly the legal replies to a
// check, and each legal move's SAN reads back as the same move.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "position/board.h"
#include "position/notation.h"

using namespace fuzzsupport;

namespace {

bool sameSet(const Move* a, int na, const Move* b, int nb) {
    if (na != nb) return false;
    for (int i = 0; i < na; ++i) {
        bool found = false;
        for (int j = 0; j < nb && !found; ++j) found = a[i].sameWord(b[j]);
        if (!found) return false;
    }
    return true;
}

// Legal moves from the full generator; castling is left out when in check,
// since only the evasion generator is asked in that case.
int legalFromFullGenerator(Board& b, int ply, Move* out) {
    const bool check = b.inCheck(b.sideToMove);
    b.generateMoves(ply, true);
    Move candidates[MAX_MOVES];
    const int count = b.plyLists[ply].count;
    for (int i = 0; i < count; ++i) candidates[i] = b.plyLists[ply].moves[i];
    int n = 0;
    for (int i = 0; i < count; ++i) {
        if (check && candidates[i].isCastling()) continue;
        const PositionSnapshot before(b);
        b.makeMove(candidates[i]);
        require(b.checkInvariants(), "invariants after make");
        if (b.isPositionLegal()) out[n++] = candidates[i];
        b.unmakeMove();
        require(PositionSnapshot(b) == before, "unmake restores the position");
    }
    return n;
}

void exploreReplies(Board& b) {
    Move replies[MAX_MOVES];
    const int n = legalFromFullGenerator(b, 1, replies);
    if (b.inCheck(b.sideToMove)) {
        Move evasions[MAX_MOVES];
        const int m = legalMoves(b, 1, evasions);
        require(sameSet(replies, n, evasions, m), "evasions equal the legal replies (ply 1)");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silenceStandardOutput();
    getBoard();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 256) return 0;
    Board& b = getBoard();
    setupStart(b);
    const PositionSnapshot start(b);
    std::string fen(reinterpret_cast<const char*>(data), size);
    if (!b.setupFEN(fen)) {
        require(PositionSnapshot(b) == start, "a refused FEN leaves the Board as it was");
        return 0;
    }
    require(b.checkInvariants(), "invariants after set-up");
    require(!b.inCheck(b.sideToMove ^ 3), "the side not to move is not in check");

    Move legal[MAX_MOVES];
    const int n = legalFromFullGenerator(b, 0, legal);
    if (b.inCheck(b.sideToMove)) {
        Move evasions[MAX_MOVES];
        const int m = legalMoves(b, 0, evasions);
        require(sameSet(legal, n, evasions, m), "evasions equal the legal moves");
    }

    // SAN needs the position's moves in ply list 0.
    b.generateMoves(0, true);
    for (int i = 0; i < n; ++i) {
        const std::string san = legal[i].toSan(b);
        int error = -1;
        const Move back = parseSAN(san, error, b);
        require(error == SAN_FOUND && back.sameWord(legal[i]), "SAN of a legal move reads back");
    }

    for (int i = 0; i < n; ++i) {
        const PositionSnapshot before(b);
        b.makeMove(legal[i]);
        exploreReplies(b);
        b.unmakeMove();
        require(PositionSnapshot(b) == before, "unmake restores the position (ply 0)");
        b.generateMoves(0, true);
    }
    return 0;
}
