// Make and unmake: the out-of-line steps of the rarer moves and the Board's
// entry points. The short paths of quiet moves and pawn pushes live in
// move_making.h so that the hot loops can inline them.
#include <cstdio>
#include <cstdlib>

#include "position/board.h"
#include "position/hash.h"
#include "position/move_making.h"
#include "position/tables.h"

namespace move_making {

namespace {

// Captures, castling, en passant and promotions; kept out of line so that the
// two common paths above stay short.
template <int Colour>
[[gnu::noinline]] void applyOtherXors(Board& b, const Move m) {
    using Us = Side<Colour>;
    using Them = Side<Colour ^ 3>;
    const int from = m.from();
    const int to = m.to();
    const int piece = m.piece();
    const u32 (*keys)[64] = positionKeys.key;
    const u32 (*locks)[64] = positionKeys.lock;

    const u64 fromTo = squareBits[from].plain | squareBits[to].plain;
    u32 key = keys[Us::keyRow + piece][from];
    u32 lock = locks[Us::keyRow + piece][from];
    xorOccupancy<Colour>(b, from, to);

    u32 pawnKey = 0;
    u32 pawnLock = 0;
    if (m.isCapture()) {
        const int captured = m.capturedPiece();
        key ^= keys[Them::keyRow + captured][to];
        lock ^= locks[Them::keyRow + captured][to];
        if (captured == PAWN) {
            pawnKey ^= pawnKeys.key[Them::pawnRow][to];
            pawnLock ^= pawnKeys.lock[Them::pawnRow][to];
        }
        xorOccupancy<Colour ^ 3>(b, to);
        Them::board(b, captured) ^= squareBits[to].plain;
    }

    if (m.isPromotion()) {
        const int promoted = m.promotionPiece();
        key ^= keys[Us::keyRow + promoted][to];
        lock ^= locks[Us::keyRow + promoted][to];
        pawnKey ^= pawnKeys.key[Us::pawnRow][to];
        pawnLock ^= pawnKeys.lock[Us::pawnRow][to];
    } else {
        key ^= keys[Us::keyRow + piece][to];
        lock ^= locks[Us::keyRow + piece][to];
    }

    if (!m.isPawnMove()) {
        Us::board(b, piece) ^= fromTo;
        if (m.isCastling()) {
            const bool kingSide = to == Castling<Colour, true>::kingTo;
            const int rookFrom = kingSide ? Castling<Colour, true>::rookFrom : Castling<Colour, false>::rookFrom;
            const int rookTo = kingSide ? Castling<Colour, true>::rookTo : Castling<Colour, false>::rookTo;
            key ^= keys[Us::keyRow + ROOK][rookFrom] ^ keys[Us::keyRow + ROOK][rookTo];
            lock ^= locks[Us::keyRow + ROOK][rookFrom] ^ locks[Us::keyRow + ROOK][rookTo];
            Us::board(b, ROOK) ^= squareBits[rookFrom].plain | squareBits[rookTo].plain;
            xorOccupancy<Colour>(b, rookFrom, rookTo);
        }
    } else {
        pawnKey ^= pawnKeys.key[Us::pawnRow][from] ^ pawnKeys.key[Us::pawnRow][to];
        pawnLock ^= pawnKeys.lock[Us::pawnRow][from] ^ pawnKeys.lock[Us::pawnRow][to];
        if (m.isEnPassant()) {
            // The captured pawn stands behind the to-square.
            const int victim = to - Us::forward;
            key ^= keys[Them::keyRow + PAWN][victim];
            lock ^= locks[Them::keyRow + PAWN][victim];
            pawnKey ^= pawnKeys.key[Them::pawnRow][victim];
            pawnLock ^= pawnKeys.lock[Them::pawnRow][victim];
            Us::board(b, PAWN) ^= fromTo;
            xorOccupancy<Colour ^ 3>(b, victim);
            Them::pawns(b) ^= squareBits[victim].plain;
        } else if (m.isPromotion()) {
            // The pawn never arrives: only its from-square changes.
            Us::board(b, PAWN) ^= squareBits[from].plain;
            Us::board(b, m.promotionPiece()) ^= squareBits[to].plain;
        } else {
            Us::board(b, PAWN) ^= fromTo;
        }
    }
    xorKey(b.hashKey, key);
    xorKey(b.hashLock, lock);
    xorKey(b.pawnKey, pawnKey);
    xorKey(b.pawnLock, pawnLock);
}

// Every XOR of a (non-null) move. Applied once it makes the move, applied again
// it takes it back; only the counters and king fields differ between the two.
template <int Colour>
inline void applyMoveXors(Board& b, const Move m) {
    const u32 flags = m.flags();
    if (flags == 0) {
        applyQuietXors<Colour>(b, m, moveXors<Colour, false>(m));
    } else if ((flags & ~MOVE_DOUBLE_PUSH) == MOVE_PAWN) {
        applyPushXors<Colour>(b, moveXors<Colour, true>(m));
    } else {
        applyOtherXors<Colour>(b, m);
    }
}

template <int Colour>
inline void makeFor(Board& b, const Move m) {
    using Us = Side<Colour>;
    using Them = Side<Colour ^ 3>;
    if (m.word & (MOVE_CAPTURE | MOVE_PAWN)) {
        b.fiftyMoveCounter = 0;
        ++b.irreversibleCount;
    } else if (b.fiftyMoveCounter < COUNTER_LIMIT) {
        ++b.fiftyMoveCounter;
    }
    b.castlingRights &= castlingMask[m.from()] & castlingMask[m.to()];
    b.epSquare = m.isDoublePush() ? m.from() + Us::forward : 0;
    if (m.piece() == KING) {
        Us::kingSquare(b) = m.to();
        if (m.isCastling()) Us::castled(b) = 1;
    }
    applyMoveXors<Colour>(b, m);
    if (m.isCapture()) Them::removeCount(b.pieceCounters, m.capturedPiece());
    if (m.isEnPassant()) {
        Them::removeCount(b.pieceCounters, PAWN);
    } else if (m.isPromotion()) {
        Us::removeCount(b.pieceCounters, PAWN);
        Us::addCount(b.pieceCounters, m.promotionPiece());
    }
}

template <int Colour>
inline void unmakeFor(Board& b, const Move m) {
    using Us = Side<Colour>;
    using Them = Side<Colour ^ 3>;
    // Counted back arithmetically: exact whatever the value, while the state
    // word holds only its low 8 bits.
    if (m.word & (MOVE_CAPTURE | MOVE_PAWN)) --b.irreversibleCount;
    if (m.piece() == KING) {
        Us::kingSquare(b) = m.from();
        if (m.isCastling()) Us::castled(b) = 0;
    }
    applyMoveXors<Colour>(b, m);
    if (m.isCapture()) Them::addCount(b.pieceCounters, m.capturedPiece());
    if (m.isEnPassant()) {
        Them::addCount(b.pieceCounters, PAWN);
    } else if (m.isPromotion()) {
        Us::addCount(b.pieceCounters, PAWN);
        Us::removeCount(b.pieceCounters, m.promotionPiece());
    }
}

}  // namespace

#ifdef TAVI_CHECK_INVARIANTS
void verifyInvariants(const Board& b, const char* where) {
    if (!b.checkInvariants()) {
        std::fprintf(stderr, "Board invariants broken after %s\n", where);
        std::abort();
    }
}
#endif

template <int Colour>
void makeOther(Board& b, const Move m) {
    makeFor<Colour>(b, m);
}
template <int Colour>
void unmakeOther(Board& b, const Move m) {
    unmakeFor<Colour>(b, m);
}
template void makeOther<WHITE>(Board&, Move);
template void makeOther<BLACK>(Board&, Move);
template void unmakeOther<WHITE>(Board&, Move);
template void unmakeOther<BLACK>(Board&, Move);

}  // namespace move_making

using namespace move_making;

void Board::makeMove(const Move& move) {
    if (sideToMove == WHITE) makeMoveFor<WHITE>(*this, move); else makeMoveFor<BLACK>(*this, move);
}

void Board::unmakeMove() {
    // The side that made the last move is the one not to move now.
    if (sideToMove == BLACK) unmakeMoveFor<WHITE>(*this); else unmakeMoveFor<BLACK>(*this);
}

void Board::takeBackGameMove() {
    // unmakeMove takes the mover to be the side not to move; a side switch
    // after the move (which changes no key) breaks that, and unmaking for the
    // wrong colour would wreck the position. The moved piece stands on the
    // to-square and shows who moved.
    const Move last = gameHistory[historyLength - 1].move;
    if (!last.isNull()) {
        const int mover = (wPieces & bitMask[last.to()]) ? WHITE : BLACK;
        if (mover == sideToMove) sideToMove ^= 3;
    }
    unmakeMove();
}

int Board::makeMoveIfLegal(const Move& move) {
    generateMoves(0, true);
    const Move found = plyLists[0].findMove(move.from(), move.to(), move.promotionPiece());
    // Only the very word the position generates: a stale captured piece or
    // flag means the move belongs to another position.
    if (found.isNull() || !found.sameWord(move)) return 0;
    // A full game record takes no further move.
    if (!historyHasRoom()) return 0;
    makeMove(move);
    if (isPositionLegal()) return 1;
    unmakeMove();
    return 0;
}

int Board::repetitionCount() const {
    const int n = historyLength;
    int lowest = n - fiftyMoveCounter;
    if (lowest < setupHistoryLength) lowest = setupHistoryLength;
    if (lowest < 0) lowest = 0;
    int count = 0;
    for (int i = n - 2; i >= lowest; i -= 2)
        if (keyHistory[i] == hashKey) ++count;
    return count;
}

void Board::toggleWhitePiece(int square, int type) {
    const SquareBits& x = squareBits[square];
    wPieces ^= x.plain;
    wPiec90C ^= x.r90;
    wPiec45C ^= x.r45;
    wPiec45AC ^= x.r45a;
    if (type >= PAWN && type <= QUEEN) Side<WHITE>::board(*this, type) ^= x.plain;
}

void Board::toggleBlackPiece(int square, int type) {
    const SquareBits& x = squareBits[square];
    bPieces ^= x.plain;
    bPiec90C ^= x.r90;
    bPiec45C ^= x.r45;
    bPiec45AC ^= x.r45a;
    if (type >= PAWN && type <= QUEEN) Side<BLACK>::board(*this, type) ^= x.plain;
}
