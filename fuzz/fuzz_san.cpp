// SAN text read in random positions: the fuzzer's first bytes choose a
// playout from the start position (or from one of a few middle-game and
// endgame set-ups), the rest is the move text. Reading never changes the
// position; a move it finds is one of the position's moves, and a legal one
// prints back to a text that reads as the same move.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "position/board.h"
#include "position/notation.h"

using namespace fuzzsupport;

namespace {

const char* const START_FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1",
    "k7/8/8/3N1N2/2N3N1/8/2N3N1/3N1N1K w - - 0 1",
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silenceStandardOutput();
    getBoard();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    Board& b = getBoard();
    std::string fen = START_FENS[input.ConsumeIntegralInRange<int>(0, std::size(START_FENS) - 1)];
    require(b.setupFEN(fen), "seed position refused");
    const int plies = input.ConsumeIntegralInRange<int>(0, 80);
    Move legal[MAX_MOVES];
    for (int p = 0; p < plies; ++p) {
        const int n = legalMoves(b, 0, legal);
        if (n == 0) break;
        b.makeMove(legal[input.ConsumeIntegralInRange<int>(0, n - 1)]);
    }
    const int n = legalMoves(b, 0, legal);
    const std::string text = input.ConsumeRemainingBytesAsString();

    b.generateMoves(0, true);
    const PlyMoveList& list = b.plyLists[0];
    const PositionSnapshot before(b);
    int error = -1;
    const Move found = parseSAN(text, error, b);
    require(PositionSnapshot(b) == before, "reading SAN leaves the position as it was");
    require(error >= SAN_FOUND && error <= SAN_AMBIGUOUS, "error code in range");
    if (error != SAN_FOUND) {
        require(found.isNull(), "a failed read yields no move");
        return 0;
    }
    bool inList = false;
    for (int i = 0; i < list.count && !inList; ++i) inList = list.moves[i].sameWord(found);
    require(inList, "the move read is one of the position's moves");
    bool isLegal = false;
    for (int i = 0; i < n && !isLegal; ++i) isLegal = legal[i].sameWord(found);
    if (isLegal) {
        const std::string san = found.toSan(b);
        b.generateMoves(0, true);
        int again = -1;
        const Move back = parseSAN(san, again, b);
        require(again == SAN_FOUND && back.sameWord(found), "printed SAN reads back");
    }
    return 0;
}
