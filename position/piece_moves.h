// The one loop that generates the moves of a side's rooks, bishops (each
// kind with the queens), knights or king: the Board's per-piece generators
// call it for quiet moves and captures, the capture stage of the move picker
// and of quiescence for captures alone. Each caller names its scan orders,
// which are part of the engine's behaviour (the order of appending decides
// every tie of the move ordering). Like every per-piece generator it appends
// to the Board's current list; the caller points that at the list and
// refreshes the empty squares first.
#pragma once

#include "position/board.h"
#include "position/side.h"
#include "position/tables.h"
#include "position/types.h"

namespace piece_moves {

// A kind of men as one loop walks them: ROOK stands for the rooks and queens
// moving along ranks and files, BISHOP for the bishops and queens along
// diagonals; KNIGHT and KING for themselves.
template <int Kind>
constexpr bool walkedKind = Kind == ROOK || Kind == BISHOP || Kind == KNIGHT || Kind == KING;

template <int Colour, int Kind>
inline u64 menOf(const Board& b) {
    using Us = Side<Colour>;
    if constexpr (Kind == ROOK) return Us::straightSliders(b);
    else if constexpr (Kind == BISHOP) return Us::diagonalSliders(b);
    else if constexpr (Kind == KNIGHT) return Us::knights(b);
    else return Us::king(b);
}

// The squares a man of the kind on `from` attacks in the current position.
template <int Kind>
inline u64 attacksFrom(const Board& b, int from) {
    if constexpr (Kind == ROOK) return b.rookAttacks(from);
    else if constexpr (Kind == BISHOP) return b.bishopAttacks(from);
    else if constexpr (Kind == KNIGHT) return knightAttacks[from];
    else return kingAttacks[from];
}

// The same on the empty board: a slider's lines, a leaper's attacks.
template <int Kind>
inline u64 reachFrom(int from) {
    if constexpr (Kind == ROOK) return rookLines[from];
    else if constexpr (Kind == BISHOP) return bishopLines[from];
    else if constexpr (Kind == KNIGHT) return knightAttacks[from];
    else return kingAttacks[from];
}

// Colour's men of the kind, man by man in FromOrder: the quiet moves onto
// empty squares in QuietOrder (when Quiet), then, when `captures`, the
// captures in CaptureOrder. A man on a square of the side's queens moves as
// a queen. Result 1, or 0 at a target that holds the enemy king: the loop
// stops there (the position is illegal) and keeps what it appended before.
template <int Colour, int Kind, Scan FromOrder, Scan QuietOrder, Scan CaptureOrder, bool Quiet>
inline int appendMoves(Board& b, bool captures) {
    static_assert(walkedKind<Kind>, "pawns have generators of their own");
    using Us = Side<Colour>;
    using Them = Side<Us::other>;
    MoveAppender list(*b.currentList);
    const u64 queens = Kind == ROOK || Kind == BISHOP ? Us::queens(b) : 0;
    const u64 empty = b.emptySquares;
    const u64 enemies = Them::pieces(b);
    const KindPlanes enemyKinds = Them::kinds(b);
    u64 men = menOf<Colour, Kind>(b);
    while (men) {
        const int from = popSquare<FromOrder>(men);
        // Speed alone: every attack of a man lies within its reach, so a man
        // with no enemy there captures nothing, and a walk for captures
        // passes it without looking its attacks up.
        if (!Quiet && !(reachFrom<Kind>(from) & enemies)) continue;
        const int piece = (queens & bitMask[from]) ? QUEEN : Kind;
        // A man moves to the squares it attacks: onto an empty one, or
        // taking the enemy man there.
        const u64 targets = attacksFrom<Kind>(b, from);
        if (Quiet) {
            u64 quiet = targets & empty;
            while (quiet) list.addMove(Move::make(from, popSquare<QuietOrder>(quiet), piece));
        }
        if (captures) {
            u64 victims = targets & enemies;
            while (victims) {
                const int to = popSquare<CaptureOrder>(victims);
                const int captured = enemyKinds.at(to);
                if (captured == KING) return 0;
                list.addMove(Move::make(from, to, piece, captured, MOVE_CAPTURE));
            }
        }
    }
    return 1;
}

}  // namespace piece_moves

// Quiet moves and, with `withCaptures`, captures: the Board's generators.
template <int Colour, int Kind, Scan FromOrder, Scan QuietOrder, Scan CaptureOrder>
inline int generatePieceMoves(Board& b, bool withCaptures) {
    return piece_moves::appendMoves<Colour, Kind, FromOrder, QuietOrder, CaptureOrder, true>(b, withCaptures);
}

// Captures alone, men and targets in one order: the capture stage.
template <int Colour, int Kind, Scan Order>
inline int generatePieceCaptures(Board& b) {
    return piece_moves::appendMoves<Colour, Kind, Order, Order, Order, false>(b, true);
}
