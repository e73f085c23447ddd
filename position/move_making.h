// Make and unmake with the side to move known at compile time, inline for the
// hot loops (perft, and Board::makeMove / Board::unmakeMove themselves).
//
// Every position field is kept current incrementally, by XOR where XOR is its
// own inverse; what XOR cannot restore (castling rights, en passant square,
// counters) travels in the game-record state word. Quiet piece moves (king
// moves included), pawn pushes and captures without promotion take short
// inline paths; castling, en passant and promotions go through the full
// steps out of line (makemove.cpp).
#pragma once

#include <array>

#include "position/board.h"
#include "position/hash.h"
#include "position/tables.h"

namespace move_making {

// ANDed into the castling rights for the from- and the to-square of every
// move: a king leaving its square or anything leaving or arriving on a rook
// corner ends the rights tied to it (a rook captured at home included).
inline constexpr int castlingMask[64] = {
    7,  15, 15, 15, 3,  15, 15, 11,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    13, 15, 15, 15, 12, 15, 15, 14,
};

// The state word keeps each counter in 8 bits; the fifty-move counter
// saturates there (every value from 100 on is the same draw).
inline constexpr int COUNTER_LIMIT = 255;

constexpr u32 packState(int irreversible, int fifty, int castling, int ep) {
    return u32(irreversible & 0xFF) | u32(fifty & 0xFF) << 8 | u32(castling & 0xF) << 16 |
           u32(ep & 0xFF) << 20;
}

// One side's bitboards, and both sides', as they stand before a move. A loop
// over the moves of one position (perft) takes them once, and its unmakes
// write them back: what make XORed in need not be kept for the unmake (kept,
// it would have to wait in memory: there are not registers enough).
struct SideWords {
    u64 pieces, pieces90, pieces45, pieces45A;
    u64 boards[7];  // by type, as Side::board
};
struct BoardWords {
    SideWords black, white;
};

template <int Colour>
inline const SideWords& sideWords(const BoardWords& w) {
    return Colour == WHITE ? w.white : w.black;
}

template <int Colour>
inline SideWords sideWordsOf(const Board& b) {
    const bool white = Colour == WHITE;
    return {white ? b.wPieces : b.bPieces,
            white ? b.wPiec90C : b.bPiec90C,
            white ? b.wPiec45C : b.bPiec45C,
            white ? b.wPiec45AC : b.bPiec45AC,
            {0, white ? b.wPawns : b.bPawns, white ? b.wKnights : b.bKnights, white ? b.wBishops : b.bBishops,
             white ? b.wRooks : b.bRooks, white ? b.wQueens : b.bQueens, white ? b.wKing : b.bKing}};
}
inline BoardWords boardWordsOf(const Board& b) { return {sideWordsOf<BLACK>(b), sideWordsOf<WHITE>(b)}; }

// One side's words written back as they were before the move.
template <int Colour>
[[gnu::always_inline]] inline void restoreBoards(Board& b, int piece, const BoardWords& before) {
    using Us = Side<Colour>;
    const SideWords& w = sideWords<Colour>(before);
    Us::pieces(b) = w.pieces;
    Us::pieces90(b) = w.pieces90;
    Us::pieces45(b) = w.pieces45;
    Us::pieces45A(b) = w.pieces45A;
    Us::board(b, piece) = w.boards[piece];
}

// Each square's bit in the plain order and the three rotated orders, built at
// compile time from the definitions of the orders: file-major (8 f + 7 - r),
// step-9 diagonals from h8 to a1 with squares by number, step-7 diagonals from
// a8 to h1 with squares by file. Being constant, the table cannot alias the
// Board's words, so stores to them never force it to be read again.
struct SquareBits {
    u64 plain, r90, r45, r45a;
};

constexpr std::array<SquareBits, 64> buildSquareBits() {
    std::array<SquareBits, 64> bits{};
    for (int s = 0; s < 64; ++s) {
        bits[s].plain = u64(1) << s;
        bits[s].r90 = u64(1) << (8 * (s & 7) + 7 - (s >> 3));
    }
    int index = 0;
    for (int d = 7; d >= -7; --d)
        for (int s = 0; s < 64; ++s)
            if ((s & 7) - (s >> 3) == d) bits[s].r45 = u64(1) << index++;
    index = 0;
    for (int d = 0; d <= 14; ++d)
        for (int f = 0; f < 8; ++f) {
            const int r = d - f;
            if (r >= 0 && r < 8) bits[r * 8 + f].r45a = u64(1) << index++;
        }
    return bits;
}
inline constexpr std::array<SquareBits, 64> squareBits = buildSquareBits();

// XORs the bits of one or two squares into a colour's four occupancies.
template <int Colour>
[[gnu::always_inline]] inline void xorOccupancy(Board& b, int s) {
    using Us = Side<Colour>;
    const SquareBits& x = squareBits[s];
    Us::pieces(b) ^= x.plain;
    Us::pieces90(b) ^= x.r90;
    Us::pieces45(b) ^= x.r45;
    Us::pieces45A(b) ^= x.r45a;
}
template <int Colour>
[[gnu::always_inline]] inline void xorOccupancy(Board& b, int s, int t) {
    using Us = Side<Colour>;
    const SquareBits& x = squareBits[s];
    const SquareBits& y = squareBits[t];
    Us::pieces(b) ^= x.plain | y.plain;
    Us::pieces90(b) ^= x.r90 | y.r90;
    Us::pieces45(b) ^= x.r45 | y.r45;
    Us::pieces45A(b) ^= x.r45a | y.r45a;
}

// XORs a change into one key word on its own. Left to itself the compiler
// gathers hashKey and hashLock (or all four key words) into one vector, and
// such a wide read right after make wrote the words one by one stalls until
// those writes retire.
[[gnu::always_inline]] inline void xorKey(u32& field, u32 change) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    asm("xorl %1, %0" : "+m"(field) : "r"(change) : "cc");
#else
    field ^= change;
#endif
}

// A quiet piece move or a pawn push: the mover's changes (the pawn key moves
// with a pawn).
template <int Colour, bool Pawn>
[[gnu::always_inline]] inline MoveXors moveXors(const Move m) {
    using Us = Side<Colour>;
    const int from = m.from();
    const int to = m.to();
    const int piece = Pawn ? PAWN : m.piece();
    const SquareBits& f = squareBits[from];
    const SquareBits& t = squareBits[to];
    MoveXors x;
    x.pawnKey = x.pawnLock = 0;
    x.plain = f.plain | t.plain;
    x.r90 = f.r90 | t.r90;
    x.r45 = f.r45 | t.r45;
    x.r45a = f.r45a | t.r45a;
    const u32* keys = positionKeys.key[Us::keyRow + piece];
    const u32* locks = positionKeys.lock[Us::keyRow + piece];
    x.key = keys[from] ^ keys[to];
    x.lock = locks[from] ^ locks[to];
    if (Pawn) {
        x.pawnKey = pawnKeys.key[Us::pawnRow][from] ^ pawnKeys.key[Us::pawnRow][to];
        x.pawnLock = pawnKeys.lock[Us::pawnRow][from] ^ pawnKeys.lock[Us::pawnRow][to];
    }
    return x;
}

// A capture without promotion or en passant, by any man: the mover's changes
// and the captured man's key changes (its squares are the to-square's bits).
template <int Colour>
[[gnu::always_inline]] inline MoveXors captureXors(const Move m) {
    using Them = Side<Colour ^ 3>;
    const int to = m.to();
    const int captured = m.capturedPiece();
    MoveXors x = m.piece() == PAWN ? moveXors<Colour, true>(m) : moveXors<Colour, false>(m);
    x.key ^= positionKeys.key[Them::keyRow + captured][to];
    x.lock ^= positionKeys.lock[Them::keyRow + captured][to];
    if (captured == PAWN) {
        x.pawnKey ^= pawnKeys.key[Them::pawnRow][to];
        x.pawnLock ^= pawnKeys.lock[Them::pawnRow][to];
    }
    return x;
}

// The mover's bitboards.
template <int Colour>
[[gnu::always_inline]] inline void xorMoverBoards(Board& b, int piece, const MoveXors& x) {
    using Us = Side<Colour>;
    Us::pieces(b) ^= x.plain;
    Us::pieces90(b) ^= x.r90;
    Us::pieces45(b) ^= x.r45;
    Us::pieces45A(b) ^= x.r45a;
    Us::board(b, piece) ^= x.plain;
}

// The captured man's bitboards (not en passant).
template <int Colour>
[[gnu::always_inline]] inline void xorCapturedBoards(Board& b, const Move m) {
    const int to = m.to();
    xorOccupancy<Colour ^ 3>(b, to);
    Side<Colour ^ 3>::board(b, m.capturedPiece()) ^= squareBits[to].plain;
}

// The move's changes XORed into the key words; the pawn keys change only when
// a pawn moves or is taken.
[[gnu::always_inline]] inline void xorKeys(Board& b, const MoveXors& x, bool pawnKeys) {
    xorKey(b.hashKey, x.key);
    xorKey(b.hashLock, x.lock);
    if (pawnKeys) {
        xorKey(b.pawnKey, x.pawnKey);
        xorKey(b.pawnLock, x.pawnLock);
    }
}
constexpr bool captureChangesPawnKeys(const Move m) { return m.piece() == PAWN || m.capturedPiece() == PAWN; }

template <int Colour>
[[gnu::always_inline]] inline void applyQuietXors(Board& b, const Move m, const MoveXors& x) {
    xorMoverBoards<Colour>(b, m.piece(), x);
    xorKeys(b, x, false);
}

template <int Colour>
[[gnu::always_inline]] inline void applyPushXors(Board& b, const MoveXors& x) {
    xorMoverBoards<Colour>(b, PAWN, x);
    xorKeys(b, x, true);
}

// The mover's changes, and the captured man taken off the to-square.
template <int Colour>
[[gnu::always_inline]] inline void applyCaptureXors(Board& b, const Move m, const MoveXors& x) {
    xorMoverBoards<Colour>(b, m.piece(), x);
    xorCapturedBoards<Colour>(b, m);
    xorKeys(b, x, captureChangesPawnKeys(m));
}

// Castling, en passant and promotions, made and taken back out of line.
template <int Colour>
void makeOther(Board& b, Move m);
template <int Colour>
void unmakeOther(Board& b, Move m);
extern template void makeOther<WHITE>(Board&, Move);
extern template void makeOther<BLACK>(Board&, Move);
extern template void unmakeOther<WHITE>(Board&, Move);
extern template void unmakeOther<BLACK>(Board&, Move);

#ifdef TAVI_CHECK_INVARIANTS
void verifyInvariants(const Board& b, const char* where);
#endif

// A piece move without flags, king moves included (not the null move): the
// short path.
constexpr bool isQuietPieceMove(u32 word) {
    return (word & 0xFF000000u) == 0 && word != 0;
}
// A pawn push of one or two squares and nothing else.
constexpr bool isPlainPush(u32 word) {
    return (word & 0xFF000000u & ~MOVE_DOUBLE_PUSH) == MOVE_PAWN;
}
// A capture by a piece or a pawn, not promoting.
constexpr bool isPlainCapture(u32 word) {
    return (word & 0xFF000000u & ~MOVE_PAWN) == MOVE_CAPTURE;
}

// The moves whose key change keyAfter works out from the move alone.
constexpr bool keyKnownBeforeMake(const Move m) {
    return isQuietPieceMove(m.word) || isPlainPush(m.word) || isPlainCapture(m.word);
}

// The position key after Colour makes m, for a quiet piece move, a push or a
// plain capture (0 for other moves): a caller can start loading the child's
// table slot before the move is made.
template <int Colour>
[[gnu::always_inline]] inline u32 keyAfter(const Board& b, const Move m) {
    const u32 word = m.word;
    if (isQuietPieceMove(word)) return b.hashKey ^ moveXors<Colour, false>(m).key;
    if (isPlainPush(word)) return b.hashKey ^ moveXors<Colour, true>(m).key;
    if (isPlainCapture(word)) return b.hashKey ^ captureXors<Colour>(m).key;
    return 0;
}

// The position's values that a move's record entry keeps (state word and
// key), the other key words, the record length and the state word's fields,
// all from before the move. A loop over the moves of one position (perft)
// takes them once, with the bitboards (PositionBefore), and the matching unmake
// writes everything back from them instead of XORing the move's changes out
// again or reading back the record it has just written.
struct MoveUndo {
    u32 state;
    u32 key;
    u32 lock, pawnKey, pawnLock;
    i32 historyLength;
    i32 fiftyMoveCounter, castlingRights, epSquare;
};
inline MoveUndo moveUndoOf(const Board& b) {
    return {packState(b.irreversibleCount, b.fiftyMoveCounter, b.castlingRights, b.epSquare),
            b.hashKey,
            b.hashLock,
            b.pawnKey,
            b.pawnLock,
            b.historyLength,
            b.fiftyMoveCounter,
            b.castlingRights,
            b.epSquare};
}

// All that the unmakes of such a loop write back.
struct PositionBefore {
    MoveUndo undo;
    BoardWords words;
};
inline PositionBefore positionBeforeOf(const Board& b) { return {moveUndoOf(b), boardWordsOf(b)}; }

// Makes a move (0 the null move) for Colour, the side to move. Always
// inline, like the short paths it takes: the perft walk and Board::makeMove
// each want their own copy, however long the whole grows (left to itself,
// the link-time optimiser calls them out of line).
// `EntryStateWritten`: the caller has already put undo's state word and key
// into the record entry (they are the same for every move from one
// position); only the move is written there.
template <int Colour, bool EntryStateWritten = false>
[[gnu::always_inline]] inline void makeMoveFor(Board& b, const Move m, const MoveUndo& undo) {
    using Us = Side<Colour>;
    const int n = undo.historyLength;
    b.gameHistory[n].move = m;
    if (!EntryStateWritten) {
        b.gameHistory[n].state = undo.state;
        b.keyHistory[n] = undo.key;
    }
    b.historyLength = n + 1;

    const u32 word = m.word;
    if (isQuietPieceMove(word)) {
        if (b.fiftyMoveCounter < COUNTER_LIMIT) ++b.fiftyMoveCounter;
        // A right stands only with its king and rook at home, and a quiet move
        // lands on an empty square: only its from-square can end a right.
        b.castlingRights &= castlingMask[m.from()];
        b.epSquare = 0;
        if (m.piece() == KING) Us::kingSquare(b) = m.to();
        applyQuietXors<Colour>(b, m, moveXors<Colour, false>(m));
    } else if (isPlainPush(word)) {
        // A pawn never stands on a back rank, so a push leaves the castling
        // rights as they are.
        b.fiftyMoveCounter = 0;
        ++b.irreversibleCount;
        b.epSquare = m.isDoublePush() ? m.from() + Us::forward : 0;
        applyPushXors<Colour>(b, moveXors<Colour, true>(m));
    } else if (isPlainCapture(word)) {
        b.fiftyMoveCounter = 0;
        ++b.irreversibleCount;
        b.castlingRights &= castlingMask[m.from()] & castlingMask[m.to()];
        b.epSquare = 0;
        if (m.piece() == KING) Us::kingSquare(b) = m.to();
        applyCaptureXors<Colour>(b, m, captureXors<Colour>(m));
        Side<Colour ^ 3>::removeCount(b.pieceCounters, m.capturedPiece());
    } else if (word == 0) {
        b.epSquare = 0;
        if (b.fiftyMoveCounter < COUNTER_LIMIT) ++b.fiftyMoveCounter;
        b.hashKey ^= NULL_MOVE_KEY;
    } else {
        makeOther<Colour>(b, m);
    }
    b.sideToMove = Colour ^ 3;  // the callers pass the side to move: stored, not flipped in place
#ifdef TAVI_CHECK_INVARIANTS
    verifyInvariants(b, "make");
#endif
}

template <int Colour>
[[gnu::always_inline]] inline void makeMoveFor(Board& b, const Move m) {
    makeMoveFor<Colour>(b, m, moveUndoOf(b));
}

// The mover's bitboards and the key words as they were before a short-path
// move: written back from `before`, or the changes (`xors`, worked out only
// then) XORed out.
template <int Colour, typename Xors>
[[gnu::always_inline]] inline void takeBackMover(Board& b, int piece, Xors xors, bool pawnKeys,
                                                 const PositionBefore* before) {
    if (!before) {
        const MoveXors x = xors();
        xorMoverBoards<Colour>(b, piece, x);
        xorKeys(b, x, pawnKeys);
        return;
    }
    restoreBoards<Colour>(b, piece, before->words);
    b.hashKey = before->undo.key;
    b.hashLock = before->undo.lock;
    if (pawnKeys) {
        b.pawnKey = before->undo.pawnKey;
        b.pawnLock = before->undo.pawnLock;
    }
}

// The body of both unmakes. Given `before` (the position's values and
// bitboards from before the move), every changed word is written back from
// it; without, the move's changes are worked out from the move again and
// XORed out, and the record entry's state word is unpacked.
template <int Colour>
[[gnu::always_inline]] inline void unmakeWith(Board& b, const Move m, const PositionBefore* before) {
    b.sideToMove = Colour;  // the mover, which the callers take to be the side not to move
    if (before) {
        const MoveUndo& undo = before->undo;
        b.historyLength = undo.historyLength;
        b.fiftyMoveCounter = undo.fiftyMoveCounter;
        b.castlingRights = undo.castlingRights;
        b.epSquare = undo.epSquare;
    } else {
        b.historyLength -= 1;
        const u32 state = b.gameHistory[b.historyLength].state;
        b.fiftyMoveCounter = int((state >> 8) & 0xFF);
        b.castlingRights = int((state >> 16) & 0xF);
        b.epSquare = int((state >> 20) & 0xFF);
    }
    const u32 word = m.word;
    if (isQuietPieceMove(word)) {
        if (m.piece() == KING) Side<Colour>::kingSquare(b) = m.from();
        takeBackMover<Colour>(b, m.piece(), [m] { return moveXors<Colour, false>(m); }, false, before);
    } else if (isPlainPush(word)) {
        --b.irreversibleCount;
        takeBackMover<Colour>(b, PAWN, [m] { return moveXors<Colour, true>(m); }, true, before);
    } else if (isPlainCapture(word)) {
        --b.irreversibleCount;
        if (m.piece() == KING) Side<Colour>::kingSquare(b) = m.from();
        takeBackMover<Colour>(b, m.piece(), [m] { return captureXors<Colour>(m); }, captureChangesPawnKeys(m),
                              before);
        if (before) restoreBoards<Colour ^ 3>(b, m.capturedPiece(), before->words); else xorCapturedBoards<Colour>(b, m);
        Side<Colour ^ 3>::addCount(b.pieceCounters, m.capturedPiece());
    } else if (word == 0) {
        b.hashKey ^= NULL_MOVE_KEY;
    } else {
        unmakeOther<Colour>(b, m);
    }
#ifdef TAVI_CHECK_INVARIANTS
    verifyInvariants(b, "unmake");
#endif
}

// Takes back m, just made by makeMoveFor with before's undo values.
template <int Colour>
[[gnu::always_inline]] inline void unmakeMadeMoveFor(Board& b, const Move m, const PositionBefore& before) {
    unmakeWith<Colour>(b, m, &before);
}

// Takes back the last move, which Colour made; never below the set-up base.
// `m` must be the move of the last game-record entry.
template <int Colour>
[[gnu::always_inline]] inline void unmakeMoveFor(Board& b, const Move m) {
    if (b.historyLength <= b.setupHistoryLength) return;
    unmakeWith<Colour>(b, m, nullptr);
}

template <int Colour>
inline void unmakeMoveFor(Board& b) {
    if (b.historyLength <= b.setupHistoryLength) return;
    unmakeMoveFor<Colour>(b, b.gameHistory[b.historyLength - 1].move);
}

// The squares from which a move of Colour's can open a line to its own king:
// those between the king and an enemy slider on the king's lines of the empty
// board. Moving from any other square never exposes a king that was not
// attacked (capturing or blocking only takes attacks away).
template <int Colour>
inline u64 exposingSquares(const Board& b) {
    using Us = Side<Colour>;
    using Them = Side<Colour ^ 3>;
    const int king = Us::kingSquare(b);
    u64 result = 0;
    u64 straight = Them::straightSliders(b) & rookLines[king];
    while (straight) result |= between[king][popSquare<Scan::Up>(straight)];
    u64 diagonal = Them::diagonalSliders(b) & bishopLines[king];
    while (diagonal) result |= between[king][popSquare<Scan::Up>(diagonal)];
    return result;
}

// The squares from which a move of Colour's, whose king is not attacked,
// needs the legality test once made: those of exposingSquares, the king's
// own, and those of the pawns that can take en passant (it clears a second
// square). From anywhere else no move can expose the king.
template <int Colour>
inline u64 kingLineSquares(const Board& b) {
    using Us = Side<Colour>;
    u64 squares = exposingSquares<Colour>(b) | squareBits[Us::kingSquare(b)].plain;
    // A pawn takes en passant from where a pawn of the other colour on the
    // passed square would attack.
    if (b.epSquare)
        squares |= Us::pawnAttackersOf(b.epSquare) & Us::pawns(b);
    return squares;
}
inline bool needsLegalityTest(const Move m, u64 kingLines) {
    return (kingLines >> m.from()) & 1;
}

// Board::isPositionLegal after Colour made m from a position where its king
// was not attacked. Only a line opened through the from-square can expose the
// king then, unless the king itself moved or en passant cleared a second
// square; those take the full attack test.
template <int Colour>
inline bool legalAfterMoveOutOfCheck(const Board& b, const Move m) {
    using Us = Side<Colour>;
    using Them = Side<Colour ^ 3>;
    const int king = Us::kingSquare(b);
    if (m.piece() == KING || m.isEnPassant()) return !b.attackedBy<Them::colour>(king);
    const int line = direction[m.from()][king];
    if (line == LINE_NONE) return true;
    return !(b.lineAttacks(king, line) & Them::slidersAlong(b, line));
}

}  // namespace move_making
