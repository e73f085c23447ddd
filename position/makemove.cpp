// Make and unmake: the men's step of castling, en passant and promotions,
// out of line, and the Board's entry points (move_making.h has the rest, for
// the hot loops to inline).
#include "position/board.h"
#include "position/hash.h"
#include "position/move_making.h"
#include "position/tables.h"

namespace move_making::detail {

namespace {

// Castling, en passant and promotions (a capturing promotion takes its victim
// here too): every XOR of the men's step. Applied once it makes the move,
// applied again it takes it back.
template <int Colour>
[[gnu::noinline]] void xorSpecialMen(Board& b, const Move m) {
    using Us = Side<Colour>;
    using Them = Side<Us::other>;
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
        xorOccupancy<Us::other>(b, to);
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
        // Castling: the king's move, then the rook's.
        Us::king(b) ^= fromTo;
        const bool kingSide = to == Castling<Colour, true>::kingTo;
        const int rookFrom = kingSide ? Castling<Colour, true>::rookFrom : Castling<Colour, false>::rookFrom;
        const int rookTo = kingSide ? Castling<Colour, true>::rookTo : Castling<Colour, false>::rookTo;
        key ^= keys[Us::keyRow + ROOK][rookFrom] ^ keys[Us::keyRow + ROOK][rookTo];
        lock ^= locks[Us::keyRow + ROOK][rookFrom] ^ locks[Us::keyRow + ROOK][rookTo];
        Us::rooks(b) ^= squareBits[rookFrom].plain | squareBits[rookTo].plain;
        xorOccupancy<Colour>(b, rookFrom, rookTo);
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
            Us::pawns(b) ^= fromTo;
            xorOccupancy<Us::other>(b, victim);
            Them::pawns(b) ^= squareBits[victim].plain;
        } else {
            // A promotion: the pawn never arrives, only its from-square changes.
            Us::pawns(b) ^= squareBits[from].plain;
            Us::board(b, m.promotionPiece()) ^= squareBits[to].plain;
        }
    }
    xorKey(b.hashKey, key);
    xorKey(b.hashLock, lock);
    xorKey(b.pawnKey, pawnKey);
    xorKey(b.pawnLock, pawnLock);
}

// A man of the side that the move takes off the board: counted off when the
// move is made, back when it is taken back.
template <int Colour, bool Made>
void takenOff(PieceCounters& c, int type) {
    if (Made) Side<Colour>::removeCount(c, type); else Side<Colour>::addCount(c, type);
}

}  // namespace

template <int Colour, bool Made>
void specialMen(Board& b, const Move m) {
    constexpr int them = Side<Colour>::other;
    xorSpecialMen<Colour>(b, m);
    PieceCounters& c = b.pieceCounters;
    if (m.isCapture()) takenOff<them, Made>(c, m.capturedPiece());
    if (m.isEnPassant()) {
        takenOff<them, Made>(c, PAWN);
    } else if (m.isPromotion()) {
        takenOff<Colour, Made>(c, PAWN);
        takenOff<Colour, !Made>(c, m.promotionPiece());
    }
}

template void specialMen<WHITE, true>(Board&, Move);
template void specialMen<BLACK, true>(Board&, Move);
template void specialMen<WHITE, false>(Board&, Move);
template void specialMen<BLACK, false>(Board&, Move);

}  // namespace move_making::detail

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
    // Back before a switch the side to move is the mover's again: the entries
    // before the switch have the same side to move as the position.
    if (sideSwitchCount > 0 && sideSwitchLengths[sideSwitchCount - 1] > historyLength) {
        --sideSwitchCount;
        repetitionBase = sideSwitchCount > 0 ? sideSwitchLengths[sideSwitchCount - 1] : setupHistoryLength;
    }
}

bool Board::makeMoveIfKingSafe(const Move& move) {
    if (!historyHasRoom()) return false;
    makeMove(move);
    if (isPositionLegal()) return true;
    unmakeMove();
    return false;
}

int Board::makeMoveIfLegal(const Move& move) {
    generateMoves(0, true);
    const Move found = plyLists[0].findMove(move.from(), move.to(), move.promotionPiece());
    // Only the very word the position generates: a stale captured piece or
    // flag means the move belongs to another position.
    if (found.isNull() || !found.sameWord(move)) return 0;
    return makeMoveIfKingSafe(move) ? 1 : 0;
}

bool Board::isLegal(const Move& move) {
    if (!makeMoveIfKingSafe(move)) return false;
    unmakeMove();
    return true;
}

bool Board::hasLegalMove(const PlyMoveList& list) {
    for (int i = 0; i < list.count; ++i)
        if (isLegal(list.moves[i])) return true;
    return false;
}

int Board::repetitionCount() const {
    return repetitionCount([](int) { return true; });
}

