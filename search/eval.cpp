/*
 * Holds the evaluation's piece-square and bonus tables and chooses an evaluator by game phase.
 * evaluate asks gamePhase for 0 to 3 from pawn and non-pawn counts. Phases 0-2 run
 * evaluateByTables with the table set in phaseTables, and any other value goes to evaluateEndgame.
 * evaluateByTables sums a white-minus-black score from material, imbalance, the pawn-hash entry
 * and bishops. It may return early on that partial score; otherwise it adds the remaining terms
 * and turns the sign to the side to move. getEval builds one shared instance on first use.
 */
#include "search/eval.h"

#include <iostream>

#include "position/board.h"
#include "position/hash.h"

// ---------------------------------------------------------------------------
// Piece-square tables, rows from rank 8 down to rank 1, files a to h.

const i32 pawnTableP0[64] = {
     0,  0,  0,   0,   0,   0,   0,   0,
     0,  0,  0,   0,   0,   0,   0,   0,
    -4, -4,  2,   6,   6, -10, -10, -10,
    -3, -3,  2,   8,  10,  -9,  -9,  -9,
    -2, -2,  1,  15,  16,  -6,  -6,  -6,
    -1, -1,  1,   6,   6,  -3,  -3,  -3,
     0,  0,  0, -10, -10,   0,   0,   0,
     0,  0,  0,   0,   0,   0,   0,   0,
};

// Pawn table for phase 1; phaseTables pairs it with the phase-1 pawn-hash kind.
const i32 pawnTableP1[64] = {
    0, 0, 0,   0,   0,  0,  0,  0,
    0, 0, 0,   0,   0,  0,  0,  0,
    0, 0, 0,   4,   4,  0,  0,  0,
    0, 0, 2,   8,   8,  0,  0,  0,
    5, 5, 7,  12,  12,  4,  4,  0,
    3, 2, 3,   6,   6, -2, -1, -1,
    0, 0, 0, -20, -20,  0,  0,  0,
    0, 0, 0,   0,   0,  0,  0,  0,
};

// Pawn table for phase 2: it grows with each row nearer promotion, one less on the edge files.
const i32 pawnTableP2[64] = {
    0,  0,  0,  0,  0,  0,  0, 0,
    9, 10, 10, 10, 10, 10, 10, 9,
    7,  8,  8,  8,  8,  8,  8, 7,
    5,  6,  6,  6,  6,  6,  6, 5,
    3,  4,  4,  4,  4,  4,  4, 3,
    1,  2,  2,  2,  2,  2,  2, 1,
    0,  0,  0,  0,  0,  0,  0, 0,
    0,  0,  0,  0,  0,  0,  0, 0,
};

const i32 pawnTableP3[64] = {
     0,  0,  0,  0,  0,  0,  0,  0,
    10, 11, 11, 11, 11, 11, 11, 10,
     8,  9,  9,  9,  9,  9,  9,  8,
     6,  7,  7,  7,  7,  7,  7,  6,
     4,  4,  4,  4,  4,  4,  4,  4,
     2,  2,  2,  2,  2,  2,  2,  2,
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
};

// Shared by phases 0 and 1; phase 2 switches to bishopTableB2.
const i32 bishopTableB0[64] = {
    -5, -5, -5, -5, -5, -5, -5, -5,
    -5,  7,  5,  7,  7,  5,  7, -5,
    -5,  5,  3,  6,  6,  3,  5, -5,
    -5,  3,  6,  9,  9,  6,  3, -5,
    -5,  3,  6,  9,  9,  6,  3, -5,
    -5,  5,  3,  4,  4,  3,  5, -5,
    -5,  7,  5,  5,  5,  5,  7, -5,
    -5, -8, -5, -5, -5, -5, -8, -5,
};

// Shared by phases 0 and 1; phase 2 switches to knightTableN2.
const i32 knightTableN0[64] = {
    -8, -5, -5, -5, -5, -5, -5, -8,
    -5,  0,  0,  3,  3,  0,  0, -5,
    -5,  0,  5,  5,  5,  5,  0, -5,
    -5,  0,  5,  9,  9,  5,  0, -5,
    -5,  0,  5,  9,  9,  5,  0, -5,
    -5,  0,  5,  5,  5,  5,  0, -5,
    -5,  0,  0,  3,  3,  0,  0, -5,
    -7, -8, -4, -4, -4, -4, -8, -7,
};

// 4 * (3 - file-plus-rank distance to the nearest centre square), never negative.
const i32 bishopTableB2[64] = {
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 4, 4, 0, 0, 0,
    0, 0, 4, 8, 8, 4, 0, 0,
    0, 4, 8, 12, 12, 8, 4, 0,
    0, 4, 8, 12, 12, 8, 4, 0,
    0, 0, 4, 8, 8, 4, 0, 0,
    0, 0, 0, 4, 4, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
};

// 5 on the centre, 3 and 1 one and two steps away; the corners -5.
const i32 knightTableN2[64] = {
    -5, 0, 0, 0, 0, 0, 0, -5,
     0, 0, 0, 1, 1, 0, 0,  0,
     0, 0, 1, 3, 3, 1, 0,  0,
     0, 1, 3, 5, 5, 3, 1,  0,
     0, 1, 3, 5, 5, 3, 1,  0,
     0, 0, 1, 3, 3, 1, 0,  0,
     0, 0, 0, 1, 1, 0, 0,  0,
    -5, 0, 0, 0, 0, 0, 0, -5,
};

// Phase 0 rook table: 34 on the second row from the top, and small bonuses on d, e and f of the
// bottom row.
const i32 rookTableR0[64] = {
     0,  0,  0,  0,  0,  0,  0,  0,
    34, 34, 34, 34, 34, 34, 34, 34,
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  5,  5,  3,  0,  0,
};

// Phase 1 rook table: the same shape as rookTableR0 with 28 on that row.
const i32 rookTableR1[64] = {
     0,  0,  0,  0,  0,  0,  0,  0,
    28, 28, 28, 28, 28, 28, 28, 28,
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  5,  5,  3,  0,  0,
};

// Phase 2 rook table: 24 on that row and no bottom-row bonus.
const i32 rookTableR2[64] = {
     0,  0,  0,  0,  0,  0,  0,  0,
    24, 24, 24, 24, 24, 24, 24, 24,
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
};

const i32 rookTableR3[64] = {
     0,  0,  0,  0,  0,  0,  0,  0,
    15, 15, 15, 15, 15, 15, 15, 15,
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
};

// Phase 0 king table: every square off the bottom two rows costs 80 or 99.
const i32 kingTableK0[64] = {
    -99, -99, -99, -99, -99, -99, -99, -99,
    -99, -99, -99, -99, -99, -99, -99, -99,
    -99, -99, -99, -99, -99, -99, -99, -99,
    -99, -99, -99, -99, -99, -99, -99, -99,
    -99, -99, -99, -99, -99, -99, -99, -99,
    -80, -80, -80, -80, -80, -80, -80, -80,
    -35, -35, -35, -45, -45, -35, -35, -35,
     10,  10,  10, -15,   0, -15,  14,  12,
};

// Phase 1 king table: the same home-row values as kingTableK0, with a flat -30 further up.
const i32 kingTableK1[64] = {
    -30, -30, -30, -30, -30, -30, -30, -30,
    -30, -30, -30, -30, -30, -30, -30, -30,
    -30, -30, -30, -30, -30, -30, -30, -30,
    -30, -30, -30, -30, -30, -30, -30, -30,
    -30, -30, -30, -30, -30, -30, -30, -30,
    -30, -30, -30, -30, -30, -30, -30, -30,
    -15, -15, -15, -15, -15, -15, -15, -15,
     10,  10,  10, -15,   0, -15,  12,  12,
};

// Phase 2 king table: within one or two points of zero everywhere.
const i32 kingTableK2[64] = {
     0,  0,  0, 0, 0,  0,  0,  0,
     0,  0,  0, 0, 0,  0,  0,  0,
     0,  0,  0, 0, 0,  0,  0,  0,
     0,  0,  0, 0, 0,  0,  0,  0,
     0,  0,  0, 0, 0,  0,  0,  0,
     0,  0,  0, 0, 0,  0,  0,  0,
    -1, -1, -1, 0, 0, -1, -1, -1,
     1,  5,  1, 0, 0,  1,  5,  1,
};

// 6 * (file distance to the nearer edge + rank distance to the nearer edge).
const i32 kingTableK3[64] = {
     0,  6, 12, 18, 18, 12,  6,  0,
     6, 12, 18, 24, 24, 18, 12,  6,
    12, 18, 24, 30, 30, 24, 18, 12,
    18, 24, 30, 36, 36, 30, 24, 18,
    18, 24, 30, 36, 36, 30, 24, 18,
    12, 18, 24, 30, 30, 24, 18, 12,
     6, 12, 18, 24, 24, 18, 12,  6,
     0,  6, 12, 18, 18, 12,  6,  0,
};

const i32 blockadeBonus[8] = {0, 2, 4, 6, 12, 25, 32, 0};
const i32 passedPawnBonus[8] = {0, 8, 14, 30, 60, 100, 130, 0};
const i32 outsidePassedBonus[8] = {1, 2, 6, 7, 11, 13, 15, 17};

// ---------------------------------------------------------------------------

Eval::Eval() {
    // Constructed once through getEval, so these lines print on its first call.
    std::cout << "#Initializing Eval" << std::endl;
    initPieceValues();
    std::cout << "#Eval ready" << std::endl;
}

// The values are compile-time constants shared with the exchange evaluation and
// the material counters; this start-up step only vouches for them.
void Eval::initPieceValues() {
    static_assert(pieceValue[PAWN] == 100 && pieceValue[KNIGHT] == 325 &&
                  pieceValue[BISHOP] == 325 && pieceValue[ROOK] == 500 &&
                  pieceValue[QUEEN] == 950 && pieceValue[KING] == 10000);
}

// Function-local static: the constructor runs, and prints, on the first call only.
Eval& getEval() {
    static Eval eval;
    return eval;
}

// Counts both colours together. 14 pawns and 14 others give phase 0; 10 pawns and 12 others give
// 1; 8 and 8 give 2; any count of 6 or less on either side gives 3.
int Eval::gamePhase(const Board& board) const {
    const PieceCounters& pc = board.pieceCounters;
    const int pawns = pc.pieceCount[PAWN] + pc.pieceCount[7 + PAWN];
    const int others = pc.whiteTotal + pc.blackTotal - pawns;
    if (pawns > 12 && others > 12) return 0;
    if (others >= 12 || (others == 11 && pawns >= 11)) return 1;
    if (others <= 6 || pawns <= 6) return 3;
    return 2;
}

int Eval::evaluate(Board& board, int alpha, int beta) {
    switch (gamePhase(board)) {
        case 0: return evaluateMiddlegame(board, alpha, beta);
        case 1: return evaluatePhase1(board, alpha, beta);
        case 2: return evaluatePhase2(board, alpha, beta);
        default: return evaluateEndgame(board, alpha, beta);
    }
}

// White's view, to add to materialBalance. An extra minor with equal rooks gives +65 for its
// owner. Rook for one minor favours the rook side by 65, and rook for two minors favours the
// minors' side by 65. Any other mix, or a rook difference of two or more, gives 0.
int Eval::materialImbalance(const Board& board) const {
    const i32* count = board.pieceCounters.pieceCount;
    const int whiteMinors = count[KNIGHT] + count[BISHOP];
    const int blackMinors = count[7 + KNIGHT] + count[7 + BISHOP];
    const int rookDiff = count[ROOK] - count[7 + ROOK];
    const int minorDiff = whiteMinors - blackMinors;  // white minus black
    if (rookDiff == 0) {
        if (minorDiff == 1) return 65;
        if (minorDiff == -1) return -65;
        return 0;
    }
    if (rookDiff == 1) {  // the exchange up for white
        if (minorDiff == -1) return 65;
        if (minorDiff == -2) return -65;
        return 0;
    }
    if (rookDiff == -1) {
        if (minorDiff == 1) return -65;
        if (minorDiff == 2) return 65;
        return 0;
    }
    return 0;
}

int Eval::kingSquareTableDiff(const Board& board, const i32* table) const {
    // Black's square is read rank-flipped with ^56, so black's e8 (4) uses the e1 entry (60), the
    // same entry as white's e1.
    return table[board.whiteKingSquare] - table[board.blackKingSquare ^ 56];
}

namespace {

// kind tags pawn-hash entries, so a phase never reuses a pawn score computed with another phase's
// pawn table.
struct PhaseTables {
    int kind;
    const i32* pawns;
    const i32* bishops;
    const i32* knights;
    const i32* rooks;
    const i32* king;
};

// Indexed by phase 0..2; kind equals the index.
constexpr PhaseTables phaseTables[3] = {
    {0, pawnTableP0, bishopTableB0, knightTableN0, rookTableR0, kingTableK0},
    {1, pawnTableP1, bishopTableB0, knightTableN0, rookTableR1, kingTableK1},
    {2, pawnTableP2, bishopTableB2, knightTableN2, rookTableR2, kingTableK2},
};

}  // namespace

// On a probe miss evaluatePawnStructure computes and stores the entry and sets the pointer; the
// caller dereferences the result at once.
const PawnHashEntry* Eval::pawnEntry(Board& board, int kind, const i32* pawnTable) {
    const PawnHashEntry* entry = board.pawnHash->probe(board.pawnLock, kind, board.pawnKey);
    if (entry == nullptr) evaluatePawnStructure(board, &entry, kind, pawnTable);
    return entry;
}

// The evaluators of phases 0 to 2 differ only in their tables.
int Eval::evaluateByTables(Board& board, int alpha, int beta, int phase) {
    // s is white minus black throughout, and the sign turns only when returning.
    const PhaseTables& tables = phaseTables[phase];
    int s = board.pieceCounters.materialBalance + materialImbalance(board);
    const PawnHashEntry* entry = pawnEntry(board, tables.kind, tables.pawns);
    s += entry->score;
    s += evaluateBishops(board, tables.bishops);

    const bool whiteToMove = board.sideToMove == WHITE;
    const int v = whiteToMove ? s : -s;
    // v is the partial score from the side to move. With alpha 300 and v 100 it returns 100
    // whenever LAZY_EXIT_MARGIN is 200 or less, skipping knights, rooks, king and queens.
    if (alpha >= v + LAZY_EXIT_MARGIN || beta <= v - LAZY_EXIT_MARGIN) {
        ++lazyExits;
        return v;
    }
    // These terms read the pawn entry fetched above, so they must come after pawnEntry.
    s += evaluateKnights(board, tables.knights, *entry, phase);
    s += evaluateRooks(board, tables.rooks, *entry);
    s += kingSquareTableDiff(board, tables.king);
    s += evaluateKingSafety(board, *entry);
    s += evaluateQueens(board);
    return whiteToMove ? s : -s;
}

int Eval::evaluateMiddlegame(Board& board, int alpha, int beta) {
    return evaluateByTables(board, alpha, beta, 0);
}

int Eval::evaluatePhase1(Board& board, int alpha, int beta) {
    return evaluateByTables(board, alpha, beta, 1);
}

int Eval::evaluatePhase2(Board& board, int alpha, int beta) {
    return evaluateByTables(board, alpha, beta, 2);
}
