// Static evaluation by game phase: material, pawn structure (cached in the
// pawn hash), piece terms, king safety and the endgame evaluator, each with a
// lazy exit when the cheap half of the score lies far outside the window.
// Scores are centipawns from the side to move; terms are summed white minus black.
#pragma once

#include "position/types.h"

class Board;
struct PawnHashEntry;

// Piece-square tables from white's view, a8 = 0 ... h1 = 63; a black man on
// square s reads entry s ^ 56.
extern const i32 pawnTableP0[64];
extern const i32 pawnTableP1[64];
extern const i32 pawnTableP2[64];
extern const i32 pawnTableP3[64];
extern const i32 knightTableN0[64];
extern const i32 knightTableN2[64];
extern const i32 bishopTableB0[64];
extern const i32 bishopTableB2[64];
extern const i32 rookTableR0[64];
extern const i32 rookTableR1[64];
extern const i32 rookTableR2[64];
extern const i32 rookTableR3[64];
extern const i32 kingTableK0[64];
extern const i32 kingTableK1[64];
extern const i32 kingTableK2[64];
extern const i32 kingTableK3[64];

// Indexed by a pawn's advance (rank - 1 for white, 8 - rank for black);
// every rank has an entry, the ones a pawn cannot stand on are 0.
extern const i32 blockadeBonus[8];
extern const i32 passedPawnBonus[8];
// Indexed by the difference of two file distances.
extern const i32 outsidePassedBonus[8];

// Half-width of the window margin beyond which the cheap partial score is returned.
constexpr int LAZY_EXIT_MARGIN = 88;

class Eval {
public:
    Eval();

    // The piece values are fixed for the run; kept as the start-up step that vouches for them.
    void initPieceValues();

    // Score from the side to move; alpha and beta only steer the lazy exit,
    // the result is not clamped to them.
    int evaluate(Board& board, int alpha, int beta);
    int gamePhase(const Board& board) const;

    int evaluateMiddlegame(Board& board, int alpha, int beta);  // phase 0
    int evaluatePhase1(Board& board, int alpha, int beta);
    int evaluatePhase2(Board& board, int alpha, int beta);
    int evaluateEndgame(Board& board, int alpha, int beta);     // phase 3

    // Terms, all from white's view.
    int materialImbalance(const Board& board) const;
    int kingSquareTableDiff(const Board& board, const i32* table) const;
    // Computes the pawn structure for `kind` (the caller's phase), stores it in
    // the board's pawn-hash slot and points *entry at that slot.
    void evaluatePawnStructure(Board& board, const PawnHashEntry** entry, int kind, const i32* pawnTable);
    int evaluateBishops(const Board& board, const i32* table) const;
    int evaluateKnights(const Board& board, const i32* table, const PawnHashEntry& entry,
                        int phase) const;
    int evaluateRooks(const Board& board, const i32* table, const PawnHashEntry& entry) const;
    int evaluateKingSafety(const Board& board, const PawnHashEntry& entry) const;
    int evaluateQueens(const Board& board) const;

    // Endgame helpers.
    bool isDrawishMaterial(const Board& board) const;
    int passedPawnRace(const Board& board, const PawnHashEntry& entry) const;

    // Evaluations ended at a lazy exit since last cleared (each search clears it).
    i32 lazyExits = 0;

private:
    const PawnHashEntry* pawnEntry(Board& board, int kind, const i32* pawnTable);
    int evaluateByTables(Board& board, int alpha, int beta, int phase);
};

Eval& getEval();
