// What differs between white and black, fixed at compile time. Code written
// once for `Us = Side<Colour>` and `Them = Side<Us::other>` compiles to each
// colour's own paths, with no colour test left at run time; the white and
// black entry points that other code calls are one-line wrappers around it.
//
// The field accessors take the Board const or not and give its field the
// same way; they are templates on the Board type only so that this header
// needs no complete Board.
#pragma once

#include <type_traits>

#include "position/tables.h"
#include "position/types.h"

template <int Colour>
struct Side {
    static_assert(Colour == WHITE || Colour == BLACK, "a side is white or black");
    static constexpr bool white = Colour == WHITE;
    static constexpr int colour = Colour;
    static constexpr int other = Colour ^ 3;

    // Rows of the key tables: Hash by piece type (black at 7 + type), PawnHash by colour.
    static constexpr int keyRow = white ? 0 : 7;
    static constexpr int pawnRow = white ? 0 : 1;

    // One row towards the side's promotion rank.
    static constexpr int forward = white ? -8 : 8;
    // The rank of a square as the side sees it: 1 its back rank, 8 where its
    // pawns promote (the board's own rank counts from white's side).
    static constexpr int relativeRank(int square) { return white ? 8 - rowOf(square) : 1 + rowOf(square); }
    // The row (from the top, as rowMask counts) of such a rank.
    static constexpr int rowOfRelativeRank(int rank) { return white ? 8 - rank : rank - 1; }

    // The squares a pawn of the side on `square` attacks, and the squares from
    // which a pawn of the side attacks `square` (those a pawn of the other
    // colour on it would attack).
    static u64 pawnAttacksFrom(int square) { return white ? whitePawnAttacks[square] : blackPawnAttacks[square]; }
    static u64 pawnAttackersOf(int square) { return white ? blackPawnAttacks[square] : whitePawnAttacks[square]; }
    // The squares ahead of a pawn of the side on `square`, on its own file
    // and the neighbouring ones: where an enemy pawn stops it being passed.
    static u64 passedSpan(int square) { return white ? passedSpanWhite[square] : passedSpanBlack[square]; }

    // ---- The side's fields of the Board ----
    template <class B> static auto& pieces(B& b) { return white ? b.wPieces : b.bPieces; }
    template <class B> static auto& pieces90(B& b) { return white ? b.wPiec90C : b.bPiec90C; }
    template <class B> static auto& pieces45(B& b) { return white ? b.wPiec45C : b.bPiec45C; }
    template <class B> static auto& pieces45A(B& b) { return white ? b.wPiec45AC : b.bPiec45AC; }
    template <class B> static auto& pawns(B& b) { return white ? b.wPawns : b.bPawns; }
    template <class B> static auto& knights(B& b) { return white ? b.wKnights : b.bKnights; }
    template <class B> static auto& bishops(B& b) { return white ? b.wBishops : b.bBishops; }
    template <class B> static auto& rooks(B& b) { return white ? b.wRooks : b.bRooks; }
    template <class B> static auto& queens(B& b) { return white ? b.wQueens : b.bQueens; }
    template <class B> static auto& king(B& b) { return white ? b.wKing : b.bKing; }
    template <class B> static auto& kingSquare(B& b) { return white ? b.whiteKingSquare : b.blackKingSquare; }
    template <class B> static auto& castled(B& b) { return white ? b.whiteCastled : b.blackCastled; }

    // The piece bitboard of a type (PAWN to KING).
    template <class B>
    static auto& board(B& b, int type) {
        using Plain = std::remove_const_t<B>;
        static constexpr u64 Plain::*whiteBoards[7] = {nullptr,        &Plain::wPawns, &Plain::wKnights,
                                                       &Plain::wBishops, &Plain::wRooks, &Plain::wQueens,
                                                       &Plain::wKing};
        static constexpr u64 Plain::*blackBoards[7] = {nullptr,        &Plain::bPawns, &Plain::bKnights,
                                                       &Plain::bBishops, &Plain::bRooks, &Plain::bQueens,
                                                       &Plain::bKing};
        return b.*(white ? whiteBoards : blackBoards)[type];
    }

    // Rooks and queens, bishops and queens: the men that attack along rows
    // and files, and along diagonals.
    template <class B> static u64 straightSliders(const B& b) { return rooks(b) | queens(b); }
    template <class B> static u64 diagonalSliders(const B& b) { return bishops(b) | queens(b); }
    // The sliders that attack along a line code (LINE_ROW ... LINE_DIAG9).
    template <class B>
    static u64 slidersAlong(const B& b, int line) {
        return line <= LINE_FILE ? straightSliders(b) : diagonalSliders(b);
    }

    // The type of the side's man on a square, 0 for none.
    template <class B> static int pieceAt(const B& b, int square) {
        return white ? b.whitePieceAt(square) : b.blackPieceAt(square);
    }
    template <class B> static auto kinds(const B& b) { return white ? b.whiteKinds() : b.blackKinds(); }

    // The side's material counters: the count of a type (PAWN to QUEEN), the
    // men with the king, the signature, and the balance from its view.
    static int count(const PieceCounters& c, int type) { return c.pieceCount[(white ? 0 : 7) + type]; }
    static int total(const PieceCounters& c) { return white ? c.whiteTotal : c.blackTotal; }
    static int signature(const PieceCounters& c) { return white ? c.whiteSignature : c.blackSignature; }
    static int balance(const PieceCounters& c) { return white ? c.materialBalance : -c.materialBalance; }
    // For a man of types PAWN to QUEEN put on or taken off.
    static void addCount(PieceCounters& c, int type) {
        if (white) c.addWhite(type); else c.addBlack(type);
    }
    static void removeCount(PieceCounters& c, int type) {
        if (white) c.removeWhite(type); else c.removeBlack(type);
    }
};

// One castling move of a side and the squares its conditions name: the king
// leaves its home for two squares towards the rook, which lands on the square
// the king passes over. The path between king and rook must be empty (the
// b-file square too), and neither the king's square, the square it passes
// over nor the one it reaches may be attacked.
template <int Colour, bool KingSide>
struct Castling {
    static constexpr bool white = Colour == WHITE;
    static constexpr int right = white ? (KingSide ? CASTLE_WK : CASTLE_WQ) : (KingSide ? CASTLE_BK : CASTLE_BQ);
    static constexpr int kingFrom = white ? sq::E1 : sq::E8;
    static constexpr int kingTo = KingSide ? kingFrom + 2 : kingFrom - 2;
    static constexpr int rookFrom = KingSide ? kingFrom + 3 : kingFrom - 4;
    static constexpr int rookTo = KingSide ? kingFrom + 1 : kingFrom - 1;
    static u64 path() {
        return white ? (KingSide ? whiteKingSidePath : whiteQueenSidePath)
                     : (KingSide ? blackKingSidePath : blackQueenSidePath);
    }
};
