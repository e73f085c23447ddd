// Pseudo-legal move generation. The order of appending is part of the
// engine's behaviour (perft, coordinate look-ups, book choice and search ties
// all see it), so every loop below states its scan order.
#include "position/board.h"

namespace {

constexpr u32 PAWN_CAPTURE = MOVE_PAWN | MOVE_CAPTURE;
constexpr u32 PAWN_PROMOTION_CAPTURE = MOVE_PAWN | MOVE_CAPTURE | MOVE_PROMOTION;
constexpr u32 PAWN_PROMOTION = MOVE_PAWN | MOVE_PROMOTION;

}  // namespace

Move PlyMoveList::findMove(int from, int to, int promotionType) const {
    Move probe = Move::make(from, to, 0);
    // Type minus 2, modulo 4: type 0 selects the rook field, type 1 the queen.
    probe.setPromotionField((promotionType - 2) & 3);
    for (int i = 0; i < count; ++i)
        if (moves[i] == probe) return moves[i];
    return Move();
}

int Board::generateMoves(int ply, bool withCaptures) {
    PlyMoveList& list = plyLists[ply];
    if (withCaptures) list.count = 0;
    currentList = &list;
    emptySquares = ~(wPieces | bPieces);
    if (sideToMove == WHITE) {
        if (withCaptures) generateWhitePawnCaptures(ply);
        generateWhiteRookQueenMoves(ply, withCaptures);
        generateWhiteBishopQueenMoves(ply, withCaptures);
        generateWhiteKnightMoves(ply, withCaptures);
        generateWhiteKingMoves(ply, withCaptures);
        generateWhitePawnPushes(ply);
    } else {
        if (withCaptures) generateBlackPawnCaptures(ply);
        generateBlackRookQueenMoves(ply, withCaptures);
        generateBlackBishopQueenMoves(ply, withCaptures);
        generateBlackKnightMoves(ply, withCaptures);
        generateBlackKingMoves(ply, withCaptures);
        generateBlackPawnPushes(ply);
    }
    return 1;
}

// ---- Pawns ----

int Board::generateWhitePawnCaptures(int) {
    MoveAppender list(*currentList);
    const KindPlanes enemyKinds = blackKinds();
    // Towards the a-file (to = from - 9), then towards the h-file (from - 7).
    const int shifts[2] = {9, 7};
    const u64 fromFiles[2] = {notFileA, notFileH};
    for (int side = 0; side < 2; ++side) {
        int shift = shifts[side];
        u64 targets = ((wPawns & fromFiles[side]) >> shift) & bPieces;
        while (targets) {
            int to = popSquare<Scan::Down>(targets);
            int captured = enemyKinds.at(to);
            if (captured == KING) return 0;
            Move m = Move::make(to + shift, to, PAWN, captured,
                                to < 8 ? PAWN_PROMOTION_CAPTURE : PAWN_CAPTURE);
            if (to < 8) list.addPromotions(m);
            else list.addMove(m);
        }
    }
    if (epSquare != 0) {
        forEachSquare<Scan::Down>(blackPawnAttacks[epSquare] & wPawns, [&](int from) {
            list.addMove(Move::make(from, epSquare, PAWN, PAWN, MOVE_PAWN | MOVE_EN_PASSANT));
        });
    }
    // Push promotions, to-squares a8 first.
    forEachSquare<Scan::Up>(((wPawns & rowMask[1]) >> 8) & emptySquares, [&](int to) {
        Move m = Move::make(to + 8, to, PAWN, 0, PAWN_PROMOTION);
        list.addPromotions(m);
    });
    return 1;
}

int Board::generateBlackPawnCaptures(int) {
    MoveAppender list(*currentList);
    const KindPlanes enemyKinds = whiteKinds();
    // Towards the a-file (to = from + 7), then towards the h-file (from + 9).
    const int shifts[2] = {7, 9};
    const u64 fromFiles[2] = {notFileA, notFileH};
    for (int side = 0; side < 2; ++side) {
        int shift = shifts[side];
        u64 targets = ((bPawns & fromFiles[side]) << shift) & wPieces;
        while (targets) {
            int to = popSquare<Scan::Up>(targets);
            int captured = enemyKinds.at(to);
            if (captured == KING) return 0;
            Move m = Move::make(to - shift, to, PAWN, captured,
                                to >= 56 ? PAWN_PROMOTION_CAPTURE : PAWN_CAPTURE);
            if (to >= 56) list.addPromotions(m);
            else list.addMove(m);
        }
    }
    if (epSquare != 0) {
        forEachSquare<Scan::Up>(whitePawnAttacks[epSquare] & bPawns, [&](int from) {
            list.addMove(Move::make(from, epSquare, PAWN, PAWN, MOVE_PAWN | MOVE_EN_PASSANT));
        });
    }
    // Push promotions, to-squares h1 first.
    forEachSquare<Scan::Down>(((bPawns & rowMask[6]) << 8) & emptySquares, [&](int to) {
        Move m = Move::make(to - 8, to, PAWN, 0, PAWN_PROMOTION);
        list.addPromotions(m);
    });
    return 1;
}

void Board::generateWhitePawnPushes(int) {
    MoveAppender list(*currentList);
    forEachSquare<Scan::Down>(((wPawns & ~rowMask[1]) >> 8) & emptySquares, [&](int to) {
        list.addMove(Move::make(to + 8, to, PAWN, 0, MOVE_PAWN));
        if (rowOf(to) == 5 && (emptySquares & bitMask[to - 8]))
            list.addMove(Move::make(to + 8, to - 8, PAWN, 0, MOVE_PAWN | MOVE_DOUBLE_PUSH));
    });
}

void Board::generateBlackPawnPushes(int) {
    MoveAppender list(*currentList);
    forEachSquare<Scan::Down>(((bPawns & ~rowMask[6]) << 8) & emptySquares, [&](int to) {
        list.addMove(Move::make(to - 8, to, PAWN, 0, MOVE_PAWN));
        if (rowOf(to) == 2 && (emptySquares & bitMask[to + 8]))
            list.addMove(Move::make(to - 8, to + 8, PAWN, 0, MOVE_PAWN | MOVE_DOUBLE_PUSH));
    });
}

// ---- Sliders and knights ----

namespace {

// One body for the slider and knight members. A queen is recognised by its
// bitboard and otherwise the member's piece is used; a capturable king ends
// the member with 0, keeping what was appended before. `reach` holds each
// square's targets on the empty board: a man with no enemy there has no
// capture, and a captures-only call skips its attack look-up.
template <Scan fromOrder, Scan quietOrder, Scan captureOrder, typename Targets, typename EnemyAt>
inline int generatePieceMoves(PlyMoveList& moveList, u64 fromSet, u64 queens, int basePiece,
                              u64 emptySquares, u64 enemies, bool quiet, bool captures,
                              const u64* reach, Targets targetsFrom, EnemyAt enemyAt) {
    MoveAppender list(moveList);
    while (fromSet) {
        int from = popSquare<fromOrder>(fromSet);
        if (!quiet && !(reach[from] & enemies)) continue;
        int piece = (queens & bitMask[from]) ? QUEEN : basePiece;
        u64 targets = targetsFrom(from);
        if (quiet) {
            u64 quietTargets = targets & emptySquares;
            while (quietTargets) list.addMove(Move::make(from, popSquare<quietOrder>(quietTargets), piece));
        }
        if (captures) {
            u64 captureTargets = targets & enemies;
            while (captureTargets) {
                int to = popSquare<captureOrder>(captureTargets);
                int captured = enemyAt(to);
                if (captured == KING) return 0;
                list.addMove(Move::make(from, to, piece, captured, MOVE_CAPTURE));
            }
        }
    }
    return 1;
}

constexpr Scan DOWN = Scan::Down;
constexpr Scan UP = Scan::Up;

}  // namespace

int Board::generateWhiteRookQueenMoves(int, bool withCaptures) {
    return generatePieceMoves<DOWN, DOWN, DOWN>(
        *currentList, wRooks | wQueens, wQueens, ROOK, emptySquares, bPieces, true, withCaptures,
        rookLines, [this](int s) { return rookAttacks(s); }, [k = blackKinds()](int s) { return k.at(s); });
}

int Board::generateWhiteBishopQueenMoves(int, bool withCaptures) {
    return generatePieceMoves<DOWN, DOWN, DOWN>(
        *currentList, wBishops | wQueens, wQueens, BISHOP, emptySquares, bPieces, true,
        withCaptures, bishopLines, [this](int s) { return bishopAttacks(s); },
        [k = blackKinds()](int s) { return k.at(s); });
}

int Board::generateWhiteKnightMoves(int, bool withCaptures) {
    return generatePieceMoves<DOWN, DOWN, DOWN>(
        *currentList, wKnights, 0, KNIGHT, emptySquares, bPieces, true, withCaptures,
        knightAttacks, [](int s) { return knightAttacks[s]; }, [k = blackKinds()](int s) { return k.at(s); });
}

int Board::generateBlackRookQueenMoves(int, bool withCaptures) {
    return generatePieceMoves<UP, DOWN, DOWN>(
        *currentList, bRooks | bQueens, bQueens, ROOK, emptySquares, wPieces, true, withCaptures,
        rookLines, [this](int s) { return rookAttacks(s); }, [k = whiteKinds()](int s) { return k.at(s); });
}

int Board::generateBlackBishopQueenMoves(int, bool withCaptures) {
    return generatePieceMoves<UP, UP, UP>(
        *currentList, bBishops | bQueens, bQueens, BISHOP, emptySquares, wPieces, true,
        withCaptures, bishopLines, [this](int s) { return bishopAttacks(s); },
        [k = whiteKinds()](int s) { return k.at(s); });
}

int Board::generateBlackKnightMoves(int, bool withCaptures) {
    return generatePieceMoves<UP, UP, UP>(
        *currentList, bKnights, 0, KNIGHT, emptySquares, wPieces, true, withCaptures,
        knightAttacks, [](int s) { return knightAttacks[s]; }, [k = whiteKinds()](int s) { return k.at(s); });
}

int Board::generateWhiteRookQueenCaptures(int) {
    return generatePieceMoves<DOWN, DOWN, DOWN>(
        *currentList, wRooks | wQueens, wQueens, ROOK, emptySquares, bPieces, false, true,
        rookLines, [this](int s) { return rookAttacks(s); }, [k = blackKinds()](int s) { return k.at(s); });
}

int Board::generateWhiteBishopQueenCaptures(int) {
    return generatePieceMoves<DOWN, DOWN, DOWN>(
        *currentList, wBishops | wQueens, wQueens, BISHOP, emptySquares, bPieces, false, true,
        bishopLines, [this](int s) { return bishopAttacks(s); }, [k = blackKinds()](int s) { return k.at(s); });
}

// ---- Kings ----

int Board::generateWhiteKingMoves(int, bool withCaptures) {
    using namespace sq;
    if (!wKing) return 1;
    MoveAppender list(*currentList);
    const int from = whiteKingSquare;
    const u64 targets = kingAttacks[from];
    forEachSquare<Scan::Down>(targets & emptySquares,
                      [&](int to) { list.addMove(Move::make(from, to, KING)); });
    if (withCaptures) {
        u64 captures = targets & bPieces;
        while (captures) {
            int to = popSquare<Scan::Down>(captures);
            int captured = blackPieceAt(to);
            if (captured == KING) return 0;
            list.addMove(Move::make(from, to, KING, captured, MOVE_CAPTURE));
        }
    }
    if ((castlingRights & CASTLE_WK) && from == E1 && (wRooks & bitMask[H1]) &&
        (emptySquares & whiteKingSidePath) == whiteKingSidePath && !isAttacked(F1, BLACK) &&
        !isAttacked(G1, BLACK) && !isAttacked(E1, BLACK))
        list.addMove(Move::make(E1, G1, KING, 0, MOVE_CASTLING));
    if ((castlingRights & CASTLE_WQ) && from == E1 && (wRooks & bitMask[A1]) &&
        (emptySquares & whiteQueenSidePath) == whiteQueenSidePath && !isAttacked(C1, BLACK) &&
        !isAttacked(D1, BLACK) && !isAttacked(E1, BLACK))
        list.addMove(Move::make(E1, C1, KING, 0, MOVE_CASTLING));
    return 1;
}

int Board::generateBlackKingMoves(int, bool withCaptures) {
    using namespace sq;
    if (!bKing) return 1;
    MoveAppender list(*currentList);
    const int from = blackKingSquare;
    const u64 targets = kingAttacks[from];
    forEachSquare<Scan::Up>(targets & emptySquares,
                     [&](int to) { list.addMove(Move::make(from, to, KING)); });
    if (withCaptures) {
        u64 captures = targets & wPieces;
        while (captures) {
            int to = popSquare<Scan::Up>(captures);
            int captured = whitePieceAt(to);
            if (captured == KING) return 0;
            list.addMove(Move::make(from, to, KING, captured, MOVE_CAPTURE));
        }
    }
    if ((castlingRights & CASTLE_BK) && from == E8 && (bRooks & bitMask[H8]) &&
        (emptySquares & blackKingSidePath) == blackKingSidePath && !isAttacked(F8, WHITE) &&
        !isAttacked(G8, WHITE) && !isAttacked(E8, WHITE))
        list.addMove(Move::make(E8, G8, KING, 0, MOVE_CASTLING));
    if ((castlingRights & CASTLE_BQ) && from == E8 && (bRooks & bitMask[A8]) &&
        (emptySquares & blackQueenSidePath) == blackQueenSidePath && !isAttacked(C8, WHITE) &&
        !isAttacked(D8, WHITE) && !isAttacked(E8, WHITE))
        list.addMove(Move::make(E8, C8, KING, 0, MOVE_CASTLING));
    return 1;
}
