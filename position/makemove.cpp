// Make and unmake: every position field is kept current incrementally, by XOR
// where XOR is its own inverse; what XOR cannot restore (castling rights, en
// passant square, counters) travels in the game-record state word.
#include <array>
#include <cstdio>
#include <cstdlib>

#include "position/board.h"
#include "position/hash.h"
#include "position/tables.h"

namespace {

// ANDed into the castling rights for the from- and the to-square of every
// move: a king leaving its square or anything leaving or arriving on a rook
// corner ends the rights tied to it (a rook captured at home included).
constexpr int castlingMask[64] = {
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
constexpr int COUNTER_LIMIT = 255;

constexpr u32 packState(int irreversible, int fifty, int castling, int ep) {
    return u32(irreversible & 0xFF) | u32(fifty & 0xFF) << 8 | u32(castling & 0xF) << 16 |
           u32(ep & 0xFF) << 20;
}

using BitboardField = u64 Board::*;
// Piece bitboards by type; the king's bitboard is kept by the same XORs.
constexpr BitboardField whiteBoards[7] = {nullptr,          &Board::wPawns, &Board::wKnights,
                                          &Board::wBishops, &Board::wRooks, &Board::wQueens,
                                          &Board::wKing};
constexpr BitboardField blackBoards[7] = {nullptr,          &Board::bPawns, &Board::bKnights,
                                          &Board::bBishops, &Board::bRooks, &Board::bQueens,
                                          &Board::bKing};

// The colour-dependent fields of one side, resolved at compile time.
template <int Colour>
struct Side {
    static constexpr bool white = Colour == WHITE;
    static constexpr int keyRow = white ? 0 : 7;      // row offset in the Hash key tables
    static constexpr int pawnRow = white ? 0 : 1;     // row in the PawnHash key tables
    static constexpr int forward = white ? -8 : 8;    // one row towards the promotion rank
    static constexpr int kingSideTarget = white ? sq::G1 : sq::G8;
    static constexpr int kingRook = white ? sq::H1 : sq::H8;
    static constexpr int kingRookTarget = white ? sq::F1 : sq::F8;
    static constexpr int queenRook = white ? sq::A1 : sq::A8;
    static constexpr int queenRookTarget = white ? sq::D1 : sq::D8;

    static u64& pieces(Board& b) { return white ? b.wPieces : b.bPieces; }
    static u64& pieces90(Board& b) { return white ? b.wPiec90C : b.bPiec90C; }
    static u64& pieces45(Board& b) { return white ? b.wPiec45C : b.bPiec45C; }
    static u64& pieces45A(Board& b) { return white ? b.wPiec45AC : b.bPiec45AC; }
    static u64& board(Board& b, int type) { return b.*(white ? whiteBoards : blackBoards)[type]; }
    static i32& kingSquare(Board& b) { return white ? b.whiteKingSquare : b.blackKingSquare; }
    static u8& castled(Board& b) { return white ? b.whiteCastled : b.blackCastled; }
    static void addCount(PieceCounters& c, int type) {
        if (white) c.addWhite(type); else c.addBlack(type);
    }
    static void removeCount(PieceCounters& c, int type) {
        if (white) c.removeWhite(type); else c.removeBlack(type);
    }
    static void toggle(Board& b, int square, int type) {
        if (white) b.toggleWhitePiece(square, type); else b.toggleBlackPiece(square, type);
    }
};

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
constexpr std::array<SquareBits, 64> squareBits = buildSquareBits();

// XORs the bits of one or two squares into a colour's four occupancies.
template <int Colour>
inline void xorOccupancy(Board& b, int s) {
    using Us = Side<Colour>;
    const SquareBits& x = squareBits[s];
    Us::pieces(b) ^= x.plain;
    Us::pieces90(b) ^= x.r90;
    Us::pieces45(b) ^= x.r45;
    Us::pieces45A(b) ^= x.r45a;
}
template <int Colour>
inline void xorOccupancy(Board& b, int s, int t) {
    using Us = Side<Colour>;
    const SquareBits& x = squareBits[s];
    const SquareBits& y = squareBits[t];
    Us::pieces(b) ^= x.plain | y.plain;
    Us::pieces90(b) ^= x.r90 | y.r90;
    Us::pieces45(b) ^= x.r45 | y.r45;
    Us::pieces45A(b) ^= x.r45a | y.r45a;
}

// A quiet piece move, the common case. The key changes are gathered first and
// written once: the Board's key words share their type with the key tables, so
// an early write would force the tables to be read again.
template <int Colour>
inline void applyQuietXors(Board& b, const Move m) {
    using Us = Side<Colour>;
    const int from = m.from();
    const int to = m.to();
    const int piece = m.piece();
    const u32* keys = b.hash->keyTable()[Us::keyRow + piece];
    const u32* locks = b.hash->lockTable()[Us::keyRow + piece];
    const u32 key = keys[from] ^ keys[to];
    const u32 lock = locks[from] ^ locks[to];
    xorOccupancy<Colour>(b, from, to);
    Us::board(b, piece) ^= squareBits[from].plain | squareBits[to].plain;
    b.hashKey ^= key;
    b.hashLock ^= lock;
}

// A pawn push of one or two squares: the pawn key moves with it.
template <int Colour>
inline void applyPushXors(Board& b, const Move m) {
    using Us = Side<Colour>;
    const int from = m.from();
    const int to = m.to();
    const u32* keys = b.hash->keyTable()[Us::keyRow + PAWN];
    const u32* locks = b.hash->lockTable()[Us::keyRow + PAWN];
    const u32* pawnKeys = b.pawnHash->keyTable()[Us::pawnRow];
    const u32* pawnLocks = b.pawnHash->lockTable()[Us::pawnRow];
    const u32 key = keys[from] ^ keys[to];
    const u32 lock = locks[from] ^ locks[to];
    const u32 pawnKey = pawnKeys[from] ^ pawnKeys[to];
    const u32 pawnLock = pawnLocks[from] ^ pawnLocks[to];
    xorOccupancy<Colour>(b, from, to);
    Us::board(b, PAWN) ^= squareBits[from].plain | squareBits[to].plain;
    b.hashKey ^= key;
    b.hashLock ^= lock;
    b.pawnKey ^= pawnKey;
    b.pawnLock ^= pawnLock;
}

// Captures, castling, en passant and promotions; kept out of line so that the
// two common paths above stay short.
template <int Colour>
[[gnu::noinline]] void applyOtherXors(Board& b, const Move m) {
    using Us = Side<Colour>;
    using Them = Side<Colour ^ 3>;
    const int from = m.from();
    const int to = m.to();
    const int piece = m.piece();
    const u32 (*keys)[64] = b.hash->keyTable();
    const u32 (*locks)[64] = b.hash->lockTable();

    const u64 fromTo = squareBits[from].plain | squareBits[to].plain;
    u32 key = keys[Us::keyRow + piece][from];
    u32 lock = locks[Us::keyRow + piece][from];
    xorOccupancy<Colour>(b, from, to);

    const u32 (*pawnKeys)[64] = b.pawnHash->keyTable();
    const u32 (*pawnLocks)[64] = b.pawnHash->lockTable();
    u32 pawnKey = 0;
    u32 pawnLock = 0;
    if (m.isCapture()) {
        const int captured = m.capturedPiece();
        key ^= keys[Them::keyRow + captured][to];
        lock ^= locks[Them::keyRow + captured][to];
        if (captured == PAWN) {
            pawnKey ^= pawnKeys[Them::pawnRow][to];
            pawnLock ^= pawnLocks[Them::pawnRow][to];
        }
        xorOccupancy<Colour ^ 3>(b, to);
        Them::board(b, captured) ^= squareBits[to].plain;
    }

    if (m.isPromotion()) {
        const int promoted = m.promotionPiece();
        key ^= keys[Us::keyRow + promoted][to];
        lock ^= locks[Us::keyRow + promoted][to];
        pawnKey ^= pawnKeys[Us::pawnRow][to];
        pawnLock ^= pawnLocks[Us::pawnRow][to];
    } else {
        key ^= keys[Us::keyRow + piece][to];
        lock ^= locks[Us::keyRow + piece][to];
    }

    if (!m.isPawnMove()) {
        Us::board(b, piece) ^= fromTo;
        if (m.isCastling()) {
            const bool kingSide = to == Us::kingSideTarget;
            const int rookFrom = kingSide ? Us::kingRook : Us::queenRook;
            const int rookTo = kingSide ? Us::kingRookTarget : Us::queenRookTarget;
            key ^= keys[Us::keyRow + ROOK][rookFrom] ^ keys[Us::keyRow + ROOK][rookTo];
            lock ^= locks[Us::keyRow + ROOK][rookFrom] ^ locks[Us::keyRow + ROOK][rookTo];
            Us::board(b, ROOK) ^= squareBits[rookFrom].plain | squareBits[rookTo].plain;
            xorOccupancy<Colour>(b, rookFrom, rookTo);
        }
    } else {
        pawnKey ^= pawnKeys[Us::pawnRow][from] ^ pawnKeys[Us::pawnRow][to];
        pawnLock ^= pawnLocks[Us::pawnRow][from] ^ pawnLocks[Us::pawnRow][to];
        if (m.isEnPassant()) {
            // The captured pawn stands behind the to-square.
            const int victim = to - Us::forward;
            key ^= keys[Them::keyRow + PAWN][victim];
            lock ^= locks[Them::keyRow + PAWN][victim];
            pawnKey ^= pawnKeys[Them::pawnRow][victim];
            pawnLock ^= pawnLocks[Them::pawnRow][victim];
            Us::board(b, PAWN) ^= fromTo;
            Them::toggle(b, victim, PAWN);
        } else if (m.isPromotion()) {
            // The pawn never arrives: only its from-square changes.
            Us::board(b, PAWN) ^= squareBits[from].plain;
            Us::board(b, m.promotionPiece()) ^= squareBits[to].plain;
        } else {
            Us::board(b, PAWN) ^= fromTo;
        }
    }
    b.hashKey ^= key;
    b.hashLock ^= lock;
    b.pawnKey ^= pawnKey;
    b.pawnLock ^= pawnLock;
}

// Every XOR of a (non-null) move. Applied once it makes the move, applied again
// it takes it back; only the counters and king fields differ between the two.
template <int Colour>
inline void applyMoveXors(Board& b, const Move m) {
    const u32 flags = m.flags();
    if (flags == 0) {
        applyQuietXors<Colour>(b, m);
    } else if ((flags & ~MOVE_DOUBLE_PUSH) == MOVE_PAWN) {
        applyPushXors<Colour>(b, m);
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

#ifdef TAVI_CHECK_INVARIANTS
void verifyInvariants(const Board& b, const char* where) {
    if (!b.checkInvariants()) {
        std::fprintf(stderr, "Board invariants broken after %s\n", where);
        std::abort();
    }
}
#endif

// The two common kinds of move take short inline paths; everything else goes
// through the full steps out of line.
enum class MoveKind { Null, Quiet, Push, Other };

inline MoveKind kindOf(const Move m) {
    const u32 flags = m.flags();
    if (flags == 0) {
        if (m.isNull()) return MoveKind::Null;
        return m.piece() == KING ? MoveKind::Other : MoveKind::Quiet;
    }
    return (flags & ~MOVE_DOUBLE_PUSH) == MOVE_PAWN ? MoveKind::Push : MoveKind::Other;
}

template <int Colour>
[[gnu::noinline]] void makeOther(Board& b, const Move m) {
    makeFor<Colour>(b, m);
}
template <int Colour>
[[gnu::noinline]] void unmakeOther(Board& b, const Move m) {
    unmakeFor<Colour>(b, m);
}

}  // namespace

void Board::makeMove(const Move& move) {
    const Move m = move;
    gameHistory[historyLength].move = m;
    gameHistory[historyLength].state =
        packState(irreversibleCount, fiftyMoveCounter, castlingRights, epSquare);
    keyHistory[historyLength] = hashKey;
    ++historyLength;

    const bool white = sideToMove == WHITE;
    switch (kindOf(m)) {
        case MoveKind::Quiet:
            if (fiftyMoveCounter < COUNTER_LIMIT) ++fiftyMoveCounter;
            castlingRights &= castlingMask[m.from()] & castlingMask[m.to()];
            epSquare = 0;
            if (white) applyQuietXors<WHITE>(*this, m); else applyQuietXors<BLACK>(*this, m);
            break;
        case MoveKind::Push:
            fiftyMoveCounter = 0;
            ++irreversibleCount;
            castlingRights &= castlingMask[m.from()] & castlingMask[m.to()];
            if (white) {
                epSquare = m.isDoublePush() ? m.from() - 8 : 0;
                applyPushXors<WHITE>(*this, m);
            } else {
                epSquare = m.isDoublePush() ? m.from() + 8 : 0;
                applyPushXors<BLACK>(*this, m);
            }
            break;
        case MoveKind::Null:
            epSquare = 0;
            if (fiftyMoveCounter < COUNTER_LIMIT) ++fiftyMoveCounter;
            hashKey ^= NULL_MOVE_KEY;
            break;
        case MoveKind::Other:
            if (white) makeOther<WHITE>(*this, m); else makeOther<BLACK>(*this, m);
            break;
    }
    sideToMove ^= 3;
#ifdef TAVI_CHECK_INVARIANTS
    verifyInvariants(*this, "make");
#endif
}

void Board::unmakeMove() {
    // Entries below the set-up base belong to no move of this position.
    if (historyLength <= setupHistoryLength) return;
    sideToMove ^= 3;
    --historyLength;
    const HistoryEntry& entry = gameHistory[historyLength];
    const u32 state = entry.state;
    fiftyMoveCounter = int((state >> 8) & 0xFF);
    castlingRights = int((state >> 16) & 0xF);
    epSquare = int((state >> 20) & 0xFF);
    const Move m = entry.move;
    const bool white = sideToMove == WHITE;
    switch (kindOf(m)) {
        case MoveKind::Quiet:
            if (white) applyQuietXors<WHITE>(*this, m); else applyQuietXors<BLACK>(*this, m);
            break;
        case MoveKind::Push:
            --irreversibleCount;
            if (white) applyPushXors<WHITE>(*this, m); else applyPushXors<BLACK>(*this, m);
            break;
        case MoveKind::Null:
            hashKey ^= NULL_MOVE_KEY;
            break;
        case MoveKind::Other:
            if (white) unmakeOther<WHITE>(*this, m); else unmakeOther<BLACK>(*this, m);
            break;
    }
#ifdef TAVI_CHECK_INVARIANTS
    verifyInvariants(*this, "unmake");
#endif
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
    if (type >= PAWN && type <= QUEEN) this->*whiteBoards[type] ^= x.plain;
}

void Board::toggleBlackPiece(int square, int type) {
    const SquareBits& x = squareBits[square];
    bPieces ^= x.plain;
    bPiec90C ^= x.r90;
    bPiec45C ^= x.r45;
    bPiec45AC ^= x.r45a;
    if (type >= PAWN && type <= QUEEN) this->*blackBoards[type] ^= x.plain;
}
