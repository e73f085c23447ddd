// Pseudo-legal move generation. The order of appending is part of the
// engine's behaviour (perft, coordinate look-ups, book choice and search ties
// all see it), so every loop below states its scan order.
#include "position/board.h"
#include "position/piece_moves.h"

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

namespace {

// The set moved by `Delta` squares (towards h1 when positive).
template <int Delta>
constexpr u64 shifted(u64 set) {
    if constexpr (Delta > 0) return set << Delta; else return set >> -Delta;
}

// Captures onto `targets`, each from the square `Delta` behind its target;
// one onto the last rank promotes. A capturable king ends the generator.
template <int Colour, int Delta, Scan Order>
bool addPawnCaptures(MoveAppender& list, u64 targets, const KindPlanes& enemyKinds) {
    while (targets) {
        const int to = popSquare<Order>(targets);
        const int captured = enemyKinds.at(to);
        if (captured == KING) return false;
        const bool promotes = Side<Colour>::relativeRank(to) == 8;
        Move m = Move::make(to - Delta, to, PAWN, captured, promotes ? PAWN_PROMOTION_CAPTURE : PAWN_CAPTURE);
        if (promotes) list.addPromotions(m);
        else list.addMove(m);
    }
    return true;
}

// Captures towards the a-file, then towards the h-file, en passant, then the
// push promotions. Black mirrors the moves and not the scan orders: white
// takes its targets and en-passant pawns highest square first and its push
// promotions lowest first (a8 first), black the other way round.
template <int Colour>
int generatePawnCapturesFor(Board& b) {
    using Us = Side<Colour>;
    using Them = Side<Us::other>;
    constexpr Scan order = Us::white ? Scan::Down : Scan::Up;
    constexpr Scan promotionOrder = Us::white ? Scan::Up : Scan::Down;
    constexpr int towardsA = Us::forward - 1;
    constexpr int towardsH = Us::forward + 1;
    MoveAppender list(*b.currentList);
    const KindPlanes enemyKinds = Them::kinds(b);
    const u64 pawns = Us::pawns(b);
    const u64 enemies = Them::pieces(b);
    if (!addPawnCaptures<Colour, towardsA, order>(list, shifted<towardsA>(pawns & notFileA) & enemies, enemyKinds))
        return 0;
    if (!addPawnCaptures<Colour, towardsH, order>(list, shifted<towardsH>(pawns & notFileH) & enemies, enemyKinds))
        return 0;
    if (b.epSquare != 0) {
        forEachSquare<order>(Us::pawnAttackersOf(b.epSquare) & pawns, [&](int from) {
            list.addMove(Move::make(from, b.epSquare, PAWN, PAWN, MOVE_PAWN | MOVE_EN_PASSANT));
        });
    }
    const u64 onSeventh = pawns & rowMask[Us::rowOfRelativeRank(7)];
    forEachSquare<promotionOrder>(shifted<Us::forward>(onSeventh) & b.emptySquares, [&](int to) {
        Move m = Move::make(to - Us::forward, to, PAWN, 0, PAWN_PROMOTION);
        list.addPromotions(m);
    });
    return 1;
}

// Single pushes, each followed by its double push from the home rank; the
// pawns on the seventh rank are left to the promotions. Targets highest
// square first for both colours.
template <int Colour>
void generatePawnPushesFor(Board& b) {
    using Us = Side<Colour>;
    MoveAppender list(*b.currentList);
    const u64 empty = b.emptySquares;
    const u64 pushing = Us::pawns(b) & ~rowMask[Us::rowOfRelativeRank(7)];
    forEachSquare<Scan::Down>(shifted<Us::forward>(pushing) & empty, [&](int to) {
        list.addMove(Move::make(to - Us::forward, to, PAWN, 0, MOVE_PAWN));
        if (Us::relativeRank(to) == 3 && (empty & bitMask[to + Us::forward]))
            list.addMove(Move::make(to - Us::forward, to + Us::forward, PAWN, 0, MOVE_PAWN | MOVE_DOUBLE_PUSH));
    });
}

}  // namespace

int Board::generateWhitePawnCaptures(int) { return generatePawnCapturesFor<WHITE>(*this); }
int Board::generateBlackPawnCaptures(int) { return generatePawnCapturesFor<BLACK>(*this); }
void Board::generateWhitePawnPushes(int) { generatePawnPushesFor<WHITE>(*this); }
void Board::generateBlackPawnPushes(int) { generatePawnPushesFor<BLACK>(*this); }

// ---- Sliders and knights ----

namespace {

constexpr Scan DOWN = Scan::Down;
constexpr Scan UP = Scan::Up;

}  // namespace

// The orders of men, quiet targets and captures: white walks all three
// highest square first; black walks its men lowest first, the rank and file
// targets of its rooks and queens highest first and every other target
// lowest first.
int Board::generateWhiteRookQueenMoves(int, bool withCaptures) {
    return generatePieceMoves<WHITE, ROOK, DOWN, DOWN, DOWN>(*this, withCaptures);
}
int Board::generateWhiteBishopQueenMoves(int, bool withCaptures) {
    return generatePieceMoves<WHITE, BISHOP, DOWN, DOWN, DOWN>(*this, withCaptures);
}
int Board::generateWhiteKnightMoves(int, bool withCaptures) {
    return generatePieceMoves<WHITE, KNIGHT, DOWN, DOWN, DOWN>(*this, withCaptures);
}
int Board::generateBlackRookQueenMoves(int, bool withCaptures) {
    return generatePieceMoves<BLACK, ROOK, UP, DOWN, DOWN>(*this, withCaptures);
}
int Board::generateBlackBishopQueenMoves(int, bool withCaptures) {
    return generatePieceMoves<BLACK, BISHOP, UP, UP, UP>(*this, withCaptures);
}
int Board::generateBlackKnightMoves(int, bool withCaptures) {
    return generatePieceMoves<BLACK, KNIGHT, UP, UP, UP>(*this, withCaptures);
}
int Board::generateWhiteRookQueenCaptures(int) { return generatePieceCaptures<WHITE, ROOK, DOWN>(*this); }
int Board::generateWhiteBishopQueenCaptures(int) { return generatePieceCaptures<WHITE, BISHOP, DOWN>(*this); }

// ---- Kings ----

namespace {

// Quiet moves, captures, then castling king side before queen side; white
// takes its targets highest square first, black lowest first.
template <int Colour>
int generateKingMovesFor(Board& b, bool withCaptures) {
    using Us = Side<Colour>;
    constexpr Scan order = Us::white ? Scan::Down : Scan::Up;
    if (!Us::king(b)) return 1;
    if (!generatePieceMoves<Colour, KING, order, order, order>(b, withCaptures)) return 0;
    MoveAppender list(*b.currentList);
    const int from = Us::kingSquare(b);
    if (b.castlingAllowed<Colour, true>())
        list.addMove(Move::make(from, Castling<Colour, true>::kingTo, KING, 0, MOVE_CASTLING));
    if (b.castlingAllowed<Colour, false>())
        list.addMove(Move::make(from, Castling<Colour, false>::kingTo, KING, 0, MOVE_CASTLING));
    return 1;
}

}  // namespace

int Board::generateWhiteKingMoves(int, bool withCaptures) {
    return generateKingMovesFor<WHITE>(*this, withCaptures);
}
int Board::generateBlackKingMoves(int, bool withCaptures) {
    return generateKingMovesFor<BLACK>(*this, withCaptures);
}
