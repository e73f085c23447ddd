/*
 * Endgame knowledge for positions with very little material, reached through the two sides'
 * material signatures. The constructor registers each recognizer in a 32 by 32 slot table under
 * both orders of its signature pair, `getRecogTable` hands out one shared table, and `lookup`
 * finds the slot for a pair. Each `recognize` returns a kind and, unless it returns RECOG_NONE,
 * leaves a score from the side to move in `score`; most answers here are draws scored 0.
 */
#include "search/recognizers.h"

#include "position/board.h"
#include "position/tables.h"
#include "search/bitbase.h"
#include "search/eval_internal.h"

using namespace evalbits;

namespace {

// The four squares 0, 7, 56 and 63, the ends of the first and last rows of bits.
constexpr u64 CORNER_SQUARES = (u64(1) << 0) | (u64(1) << 7) | (u64(1) << 56) | (u64(1) << 63);

inline bool onCorner(int square) { return (CORNER_SQUARES >> square) & 1; }

// The side with material against the bare king: white when black has only its king.
inline bool whiteIsStrong(const Board& board) { return board.pieceCounters.blackTotal == 1; }

}  // namespace

RecogTable::RecogTable() {
    // Pairs that no recognizer claims keep a null slot, which `lookup` returns.
    for (Recognizer*& slot : slots) slot = nullptr;
    Recognizer* const all[8] = {&kk, &kbk, &knk, &knkn, &kpk, &kbpk, &kbkp, &knkp};
    for (Recognizer* r : all) {
        // Both orders are written so either colour may hold the material, e.g. `kbkp` lands in
        // slots 1*32+4 = 36 and 4*32+1 = 129. For `kk` and `knkn` both writes hit the same slot.
        // No two recognizers share a pair.
        slots[r->secondSignature() * 32 + r->firstSignature()] = r;
        slots[r->firstSignature() * 32 + r->secondSignature()] = r;
    }
}

RecogTable::Recognizer* RecogTable::lookup(int a, int b) const {
    // Keeps the index inside the 1024 slots.
    if (a < 0 || a > 31 || b < 0 || b > 31) return nullptr;
    return slots[a * 32 + b];
}

RecogTable& getRecogTable() {
    // A function-local static, built on the first call and shared after that.
    static RecogTable table;
    return table;
}

int RecogTable::KK_Recognizer::recognize(const Board&) {
    score = 0;
    return RECOG_EXACT;
}

int RecogTable::KBK_Recognizer::recognize(const Board& board) {
    score = 0;
    const bool white = whiteIsStrong(board);
    // Black's counts sit 7 entries after white's.
    const int bishops = board.pieceCounters.pieceCount[white ? BISHOP : 7 + BISHOP];
    return bishops == 1 ? RECOG_EXACT : RECOG_NONE;
}

int RecogTable::KNK_Recognizer::recognize(const Board& board) {
    score = 0;
    const bool white = whiteIsStrong(board);
    const int knights = board.pieceCounters.pieceCount[white ? KNIGHT : 7 + KNIGHT];
    if (knights == 1) return RECOG_EXACT;
    if (knights == 2) {
        // Two knights mate only a king already driven into the corner, and
        // only with the knights' side to move.
        const bool strongToMove = board.sideToMove == (white ? WHITE : BLACK);
        const int bareKing = white ? board.blackKingSquare : board.whiteKingSquare;
        // Only this case could be a mate, so it gets no answer. Any other two-knight position is
        // scored a draw.
        if (strongToMove && onCorner(bareKing)) return RECOG_NONE;
        return RECOG_EXACT;
    }
    return RECOG_NONE;
}

int RecogTable::KNKN_Recognizer::recognize(const Board& board) {
    // Totals of 2 mean a king and one man each, unlike signature 2 alone.
    if (board.pieceCounters.whiteTotal != 2 || board.pieceCounters.blackTotal != 2)
        return RECOG_NONE;
    score = 0;
    // A king in the corner can be mated with its own knight blocking it.
    const int waitingKing =
        board.sideToMove == WHITE ? board.blackKingSquare : board.whiteKingSquare;
    return onCorner(waitingKing) ? RECOG_NONE : RECOG_EXACT;
}

int RecogTable::KBPK_Recognizer::recognize(const Board& board) {
    const bool white = whiteIsStrong(board);
    const u64 pawns = white ? board.wPawns : board.bPawns;
    const u64 bishops = white ? board.wBishops : board.bBishops;
    int file;
    // The pawns must all stand on file 0 or all on file 7, otherwise there is no answer.
    if ((pawns & ~fileMask[0]) == 0) file = 0;
    else if ((pawns & ~fileMask[7]) == 0) file = 7;
    else return RECOG_NONE;

    const bool light = (bishops & lightSquares) != 0;
    const bool dark = (bishops & ~lightSquares) != 0;
    if (light && dark) return RECOG_NONE;  // one of them always covers the corner

    // For example, black pawns on file 7 give corner 56 + 7 = 63.
    const int corner = white ? file : 56 + file;
    const bool cornerLight = (lightSquares >> corner) & 1;
    const int bareKing = white ? board.blackKingSquare : board.whiteKingSquare;
    // The draw holds only when the bishop cannot reach the corner's colour and the bare king
    // already stands on that corner.
    if (light != cornerLight && bareKing == corner) {
        score = 0;
        return RECOG_EXACT;
    }
    return RECOG_NONE;
}

int RecogTable::KBKP_Recognizer::recognize(const Board& board) {
    score = 0;
    const bool whiteBishops = board.pieceCounters.whiteSignature == 4;
    // A lone bishop cannot win; two bishops can, so they get no bound.
    if (board.pieceCounters.pieceCount[whiteBishops ? BISHOP : 7 + BISHOP] != 1) return RECOG_NONE;
    const bool bishopSideToMove = board.sideToMove == (whiteBishops ? WHITE : BLACK);
    // A score of 0 as a bound: the bishop's side scores at most 0 when it is to move, and the pawn
    // side at least 0 when it is to move.
    return bishopSideToMove ? RECOG_UPPER_BOUND : RECOG_LOWER_BOUND;
}

int RecogTable::KNKP_Recognizer::recognize(const Board& board) {
    score = 0;
    const bool whiteKnights = board.pieceCounters.whiteSignature == 2;
    // Two knights can mate against pawns; only a single knight is bounded.
    if (board.pieceCounters.pieceCount[whiteKnights ? KNIGHT : 7 + KNIGHT] != 1) return RECOG_NONE;
    // A pawn side's king boxed in its promotion corner can be mated by the knight.
    const u64 pawnKing = bitMask[whiteKnights ? board.blackKingSquare : board.whiteKingSquare];
    const u64 corners = whiteKnights ? (cornerA1 | cornerH1) : (cornerA8 | cornerH8);
    // A pawn king on one of these corners may be mated, so no bound is given.
    if (pawnKing & corners) return RECOG_NONE;
    const bool knightSideToMove = board.sideToMove == (whiteKnights ? WHITE : BLACK);
    return knightSideToMove ? RECOG_UPPER_BOUND : RECOG_LOWER_BOUND;
}

int RecogTable::KPK_Recognizer::recognize(const Board& board) {
    const PieceCounters& pc = board.pieceCounters;
    // Three men in all means one pawn.
    if (pc.whiteTotal + pc.blackTotal != 3) return RECOG_NONE;
    const KpkDatabase& database = getKpkDatabase();
    // A clear bit is scored as an exact draw.
    if (!database.testBit(KpkDatabase::index(board))) {
        score = 0;
        return RECOG_EXACT;
    }
    const bool white = pc.blackTotal == 1;
    const int pawn = white ? lowestSquare(board.wPawns) : lowestSquare(board.bPawns);
    const int toGo = white ? 8 - rankOf(pawn) : rankOf(pawn) - 1;
    // For example, rankOf(pawn) = 6 for white gives toGo = 2 and s = queen - pawn - 20.
    const int s = pieceValue[QUEEN] - pieceValue[PAWN] - 10 * toGo;
    // The pawn side to move gets a lower bound of s; the bare king to move gets an upper bound of
    // -s.
    if (board.sideToMove == (white ? WHITE : BLACK)) {
        score = s;
        return RECOG_LOWER_BOUND;
    }
    score = -s;
    return RECOG_UPPER_BOUND;
}
