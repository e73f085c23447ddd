// Make and unmake with the side to move known at compile time, inline for the
// hot loops (the perft walk, and Board::makeMove / Board::unmakeMove
// themselves), with the legality test after make and the child's key before
// it that work beside them.
//
// Every position field is kept current incrementally, by XOR where XOR is its
// own inverse; what XOR cannot restore (castling rights, en-passant square,
// counters) travels in the game-record entry. A move is made in two steps,
// each rule of which stands once below: the state step (counters, castling
// rights, en passant, king square) and the men's step of its kind. Quiet
// piece moves, pawn pushes and plain captures take their men's step inline;
// castling, en passant and promotions take theirs out of line
// (makemove.cpp).
#pragma once

#include <array>

#include "base/util.h"
#include "position/board.h"
#include "position/hash.h"
#include "position/tables.h"

namespace move_making {

// ---- Make and unmake ----

// Makes m (0 the null move) for Colour, the side to move.
template <int Colour>
void makeMoveFor(Board& b, Move m);
// Takes back the last move of the game record, which Colour made; never
// below the set-up base.
template <int Colour>
void unmakeMoveFor(Board& b);

// One side's bitboards, and both sides', as they stand before a move.
struct SideBitboards {
    u64 pieces, pieces90, pieces45, pieces45A;
    u64 boards[7];  // by type, as Side::board
};
struct BoardBitboards {
    SideBitboards black, white;
};
// The values of a position that a move's record entry keeps or that XOR
// cannot restore, and its key words, each in one form.
struct StateBefore {
    i32 historyLength;
    i32 irreversibleCount, fiftyMoveCounter, castlingRights, epSquare;
    u32 hashKey, hashLock, pawnKey, pawnLock;
};
// What a loop over the moves of one position (the perft walk) saves once
// before them. Its unmake writes saved words back: the state (counters,
// castling rights, en passant, record length) after every move, instead of
// reading back the record entry it has just written, and the men's bitboards
// and keys after a quiet piece move, a pawn push or a plain capture, instead
// of XORing the move's changes out again (kept, the changes would have to
// wait in memory: there are not registers enough). The rest goes back by the
// very code that Board::unmakeMove runs: the king square, the castled flag
// and the material counters, and every XOR of castling, en passant,
// promotions and the null move. There perft shares the search's unmake, and
// any fault in it.
struct SavedPosition {
    StateBefore state;
    BoardBitboards bitboards;
};
SavedPosition savePosition(const Board& b);

// Makes m for Colour from the saved position, which must be the Board's.
// `EntryStateWritten`: the caller has already put the state word and key into
// the record entry with writeEntryState (they are the same for every move
// from one position); only the move is written there.
template <int Colour, bool EntryStateWritten = false>
void makeMoveFrom(Board& b, Move m, const SavedPosition& saved);
// The state word and key of the position `s`, put into the record entry that
// its next move takes (the same for every move from it).
void writeEntryState(Board& b, const StateBefore& s);
// Takes back m, just made from `saved`: the saved words written back, and
// the special moves' men XORed back (see SavedPosition).
template <int Colour>
void unmakeToSaved(Board& b, Move m, const SavedPosition& saved);

// ---- Legality after make ----

// The squares from which a move of Colour's can open a line to its own king:
// those between the king and an enemy slider on the king's lines of the
// empty board. Moving from any other square never exposes a king that was
// not attacked (capturing or blocking only takes attacks away).
template <int Colour>
u64 exposingSquares(const Board& b);
// The squares from which a move of Colour's, whose king is not attacked,
// needs the legality test once made: those of exposingSquares, the king's
// own, and those of the pawns that can take en passant (it clears a second
// square). From anywhere else no move can expose the king.
template <int Colour>
u64 kingLineSquares(const Board& b);
bool needsLegalityTest(Move m, u64 kingLines);
// Board::isPositionLegal after Colour, not in check, made m: only a line
// opened through the from-square can expose the king then, unless the king
// itself moved or en passant cleared a second square; those take the full
// attack test.
template <int Colour>
bool legalAfterMoveNotInCheck(const Board& b, Move m);

// ---- The child's key before make ----

// The moves whose key change keyAfter works out from the move alone: quiet
// piece moves, pawn pushes and plain captures.
constexpr bool keyKnownBeforeMake(Move m);
// The position key after Colour makes such a move (0 for other moves), so
// that a caller can start loading the child's table slot before the move is
// made.
template <int Colour>
u32 keyAfter(const Board& b, Move m);

}  // namespace move_making

// ---- How it is done ----

namespace move_making::detail {

// ANDed into the castling rights for the from- and the to-square of a move:
// a king leaving its square or anything leaving or arriving on a rook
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

inline StateBefore stateOf(const Board& b) {
    return {b.historyLength, b.irreversibleCount, b.fiftyMoveCounter, b.castlingRights, b.epSquare,
            b.hashKey,       b.hashLock,          b.pawnKey,          b.pawnLock};
}

// The kinds of move by what making them takes. Quiet: a piece move without
// flags, king moves included. Push: a pawn push of one or two squares and
// nothing else. Capture: a capture by a piece or a pawn, not promoting.
// Special: castling, en passant and promotions. Null: the word 0.
enum class MoveKind { Quiet, Push, Capture, Special, Null };

constexpr MoveKind kindOf(const Move m) {
    const u32 flags = m.word & 0xFF000000u;
    if (flags == 0) return m.word != 0 ? MoveKind::Quiet : MoveKind::Null;
    if ((flags & ~MOVE_DOUBLE_PUSH) == MOVE_PAWN) return MoveKind::Push;
    if ((flags & ~MOVE_PAWN) == MOVE_CAPTURE) return MoveKind::Capture;
    return MoveKind::Special;
}

// A capture or a pawn move (en passant is one): it starts the fifty-move
// count anew and counts as irreversible.
template <MoveKind Kind>
constexpr bool irreversible(const Move m) {
    if constexpr (Kind == MoveKind::Push || Kind == MoveKind::Capture) return true;
    if constexpr (Kind == MoveKind::Special) return (m.word & (MOVE_CAPTURE | MOVE_PAWN)) != 0;
    return false;
}

// A king can move in a quiet move, a capture and castling.
template <MoveKind Kind>
constexpr bool mayMoveKing = Kind == MoveKind::Quiet || Kind == MoveKind::Capture || Kind == MoveKind::Special;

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

// What the men's step XORs into the Board for a quiet piece move, a pawn push
// or a plain capture: the mover's four occupancy changes (its piece board
// takes the plain one) and the key changes. It depends on the move alone.
struct MoveXors {
    u64 plain, r90, r45, r45a;
    u32 key, lock, pawnKey, pawnLock;
};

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

// A plain capture, by any man: the mover's changes and the captured man's key
// changes (its squares are the to-square's bits).
template <int Colour>
[[gnu::always_inline]] inline MoveXors captureXors(const Move m) {
    using Us = Side<Colour>;
    using Them = Side<Us::other>;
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

// The kinds whose men's step is worked out inline, from the move alone.
template <MoveKind Kind>
constexpr bool plainMen = Kind == MoveKind::Quiet || Kind == MoveKind::Push || Kind == MoveKind::Capture;

// The men's step of a move of such a kind: the mover's type, the XORs, and
// whether the pawn keys change (only when a pawn moves or is taken).
template <MoveKind Kind>
constexpr int moverOf(const Move m) {
    return Kind == MoveKind::Push ? PAWN : m.piece();
}
template <MoveKind Kind>
constexpr bool changesPawnKeys(const Move m) {
    static_assert(plainMen<Kind>);
    if constexpr (Kind == MoveKind::Quiet) return false;
    else if constexpr (Kind == MoveKind::Push) return true;
    else return m.piece() == PAWN || m.capturedPiece() == PAWN;
}
template <int Colour, MoveKind Kind>
[[gnu::always_inline]] inline MoveXors menXors(const Move m) {
    static_assert(plainMen<Kind>);
    if constexpr (Kind == MoveKind::Quiet) return moveXors<Colour, false>(m);
    else if constexpr (Kind == MoveKind::Push) return moveXors<Colour, true>(m);
    else return captureXors<Colour>(m);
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
    using Us = Side<Colour>;
    using Them = Side<Us::other>;
    const int to = m.to();
    xorOccupancy<Us::other>(b, to);
    Them::board(b, m.capturedPiece()) ^= squareBits[to].plain;
}

[[gnu::always_inline]] inline void xorKeys(Board& b, const MoveXors& x, bool pawnKeys) {
    xorKey(b.hashKey, x.key);
    xorKey(b.hashLock, x.lock);
    if (pawnKeys) {
        xorKey(b.pawnKey, x.pawnKey);
        xorKey(b.pawnLock, x.pawnLock);
    }
}

// The men's step of a quiet piece move, a pawn push or a plain capture, all
// by XOR: applied once it makes the move, applied again it takes it back.
template <int Colour, MoveKind Kind>
[[gnu::always_inline]] inline void xorMen(Board& b, const Move m) {
    const MoveXors x = menXors<Colour, Kind>(m);
    xorMoverBoards<Colour>(b, moverOf<Kind>(m), x);
    if constexpr (Kind == MoveKind::Capture) xorCapturedBoards<Colour>(b, m);
    xorKeys(b, x, changesPawnKeys<Kind>(m));
}

// One side's bitboards as they were before a move, written back.
template <int Colour>
inline SideBitboards sideBitboardsOf(const Board& b) {
    using Us = Side<Colour>;
    return {Us::pieces(b),
            Us::pieces90(b),
            Us::pieces45(b),
            Us::pieces45A(b),
            {0, Us::pawns(b), Us::knights(b), Us::bishops(b), Us::rooks(b), Us::queens(b), Us::king(b)}};
}
template <int Colour>
[[gnu::always_inline]] inline void restoreBoards(Board& b, int piece, const BoardBitboards& before) {
    using Us = Side<Colour>;
    const SideBitboards& w = Us::white ? before.white : before.black;
    Us::pieces(b) = w.pieces;
    Us::pieces90(b) = w.pieces90;
    Us::pieces45(b) = w.pieces45;
    Us::pieces45A(b) = w.pieces45A;
    Us::board(b, piece) = w.boards[piece];
}

// The men's step of castling, en passant and promotions, made (Made) and
// taken back out of line: their XORs and the material counters.
template <int Colour, bool Made>
void specialMen(Board& b, Move m);
extern template void specialMen<WHITE, true>(Board&, Move);
extern template void specialMen<BLACK, true>(Board&, Move);
extern template void specialMen<WHITE, false>(Board&, Move);
extern template void specialMen<BLACK, false>(Board&, Move);

// The king square and the castled flag: made, a king move puts the king on
// its to-square and castling sets the flag; taken back, both are as before.
template <int Colour, MoveKind Kind, bool Made>
[[gnu::always_inline]] inline void moveKing(Board& b, const Move m) {
    using Us = Side<Colour>;
    if constexpr (mayMoveKing<Kind>) {
        if (m.piece() == KING) {
            Us::kingSquare(b) = Made ? m.to() : m.from();
            if (Kind == MoveKind::Special && m.isCastling()) Us::castled(b) = Made ? 1 : 0;
        }
    }
}

// The state step of make: everything but the men.
template <int Colour, MoveKind Kind>
[[gnu::always_inline]] inline void updateState(Board& b, const Move m) {
    using Us = Side<Colour>;
    if (irreversible<Kind>(m)) {
        b.fiftyMoveCounter = 0;
        ++b.irreversibleCount;
    } else if (b.fiftyMoveCounter < COUNTER_LIMIT) {
        ++b.fiftyMoveCounter;
    }
    // A right stands only with its king and rook at home (one of the
    // Board's invariants), and a quiet move lands on an empty square: only
    // its from-square can end a right. A pawn never stands on a back rank,
    // and the null move moves nothing.
    if constexpr (Kind == MoveKind::Quiet) b.castlingRights &= castlingMask[m.from()];
    if constexpr (Kind == MoveKind::Capture || Kind == MoveKind::Special)
        b.castlingRights &= castlingMask[m.from()] & castlingMask[m.to()];
    // Only a double push leaves a square to take en passant on: the one it
    // passes over.
    b.epSquare = Kind == MoveKind::Push && m.isDoublePush() ? m.from() + Us::forward : 0;
    moveKing<Colour, Kind, true>(b, m);
}

template <int Colour, MoveKind Kind>
[[gnu::always_inline]] inline void make(Board& b, const Move m) {
    using Us = Side<Colour>;
    using Them = Side<Us::other>;
    updateState<Colour, Kind>(b, m);
    if constexpr (plainMen<Kind>) {
        xorMen<Colour, Kind>(b, m);
        if constexpr (Kind == MoveKind::Capture) Them::removeCount(b.pieceCounters, m.capturedPiece());
    } else if constexpr (Kind == MoveKind::Special) {
        specialMen<Colour, true>(b, m);
    } else {
        b.hashKey ^= NULL_MOVE_KEY;
    }
}

// Always inline, like the steps it takes: the perft walk and Board::makeMove
// each want their own copy, however long the whole grows (left to itself,
// the link-time optimiser calls it out of line).
template <int Colour, bool EntryStateWritten>
[[gnu::always_inline]] inline void makeWith(Board& b, const Move m, const StateBefore& before) {
    TAVI_CHECK(b.sideToMove == Colour);
    const int n = before.historyLength;
    b.gameHistory[n].move = m;
    if (!EntryStateWritten) writeEntryState(b, before);
    b.historyLength = n + 1;
    switch (kindOf(m)) {
        case MoveKind::Quiet: make<Colour, MoveKind::Quiet>(b, m); break;
        case MoveKind::Push: make<Colour, MoveKind::Push>(b, m); break;
        case MoveKind::Capture: make<Colour, MoveKind::Capture>(b, m); break;
        case MoveKind::Special: make<Colour, MoveKind::Special>(b, m); break;
        case MoveKind::Null: make<Colour, MoveKind::Null>(b, m); break;
    }
    b.sideToMove = Side<Colour>::other;  // the callers pass the side to move: stored, not flipped in place
    TAVI_CHECK(b.checkInvariants());
}

// How unmake takes a move back, in two modes: `state` restores the state
// step for every kind of move, `men` the men of the plain kinds (plainMen).
// The king square, the material counters, the special moves' men and the
// null move's key go back by the same code in both modes.
//
// The unmake of Board::unmakeMove: the state from the record entry's state
// word, and the men's XORs worked out from the move again and applied again.
struct FromRecord {
    template <MoveKind Kind>
    [[gnu::always_inline]] void state(Board& b, const Move m) const {
        b.historyLength -= 1;
        // A copy: the stores below could alias the entry's state word.
        const HistoryEntry entry = b.gameHistory[b.historyLength];
        b.fiftyMoveCounter = entry.fiftyMoveCounter();
        b.castlingRights = entry.castlingRights();
        b.epSquare = entry.epSquare();
        // Counted back arithmetically: exact whatever the value, while the
        // state word holds only its low 8 bits.
        if (irreversible<Kind>(m)) --b.irreversibleCount;
    }
    template <int Colour, MoveKind Kind>
    [[gnu::always_inline]] void men(Board& b, const Move m) const {
        xorMen<Colour, Kind>(b, m);
    }
};

// The unmake of the perft walk: the state and the plain kinds' men written
// back from the position saved before the move (see SavedPosition).
struct FromSaved {
    const SavedPosition& saved;

    template <MoveKind Kind>
    [[gnu::always_inline]] void state(Board& b, Move) const {
        const StateBefore& s = saved.state;
        b.historyLength = s.historyLength;
        b.fiftyMoveCounter = s.fiftyMoveCounter;
        b.castlingRights = s.castlingRights;
        b.epSquare = s.epSquare;
        b.irreversibleCount = s.irreversibleCount;
    }
    template <int Colour, MoveKind Kind>
    [[gnu::always_inline]] void men(Board& b, const Move m) const {
        restoreBoards<Colour>(b, moverOf<Kind>(m), saved.bitboards);
        b.hashKey = saved.state.hashKey;
        b.hashLock = saved.state.hashLock;
        if (changesPawnKeys<Kind>(m)) {
            b.pawnKey = saved.state.pawnKey;
            b.pawnLock = saved.state.pawnLock;
        }
        if constexpr (Kind == MoveKind::Capture)
            restoreBoards<Side<Colour>::other>(b, m.capturedPiece(), saved.bitboards);
    }
};

template <int Colour, MoveKind Kind, class TakeBack>
[[gnu::always_inline]] inline void unmake(Board& b, const Move m, const TakeBack& takeBack) {
    using Us = Side<Colour>;
    using Them = Side<Us::other>;
    takeBack.template state<Kind>(b, m);
    moveKing<Colour, Kind, false>(b, m);
    if constexpr (plainMen<Kind>) {
        takeBack.template men<Colour, Kind>(b, m);
        if constexpr (Kind == MoveKind::Capture) Them::addCount(b.pieceCounters, m.capturedPiece());
    } else if constexpr (Kind == MoveKind::Special) {
        specialMen<Colour, false>(b, m);
    } else {
        b.hashKey ^= NULL_MOVE_KEY;
    }
}

// Takes back m, the move of the last record entry, which Colour made.
template <int Colour, class TakeBack>
[[gnu::always_inline]] inline void unmakeWith(Board& b, const Move m, const TakeBack& takeBack) {
    TAVI_CHECK(b.sideToMove == Side<Colour>::other);
    TAVI_CHECK(b.historyLength > 0 && b.gameHistory[b.historyLength - 1].move.sameWord(m));
    b.sideToMove = Colour;
    switch (kindOf(m)) {
        case MoveKind::Quiet: unmake<Colour, MoveKind::Quiet>(b, m, takeBack); break;
        case MoveKind::Push: unmake<Colour, MoveKind::Push>(b, m, takeBack); break;
        case MoveKind::Capture: unmake<Colour, MoveKind::Capture>(b, m, takeBack); break;
        case MoveKind::Special: unmake<Colour, MoveKind::Special>(b, m, takeBack); break;
        case MoveKind::Null: unmake<Colour, MoveKind::Null>(b, m, takeBack); break;
    }
    TAVI_CHECK(b.checkInvariants());
}

}  // namespace move_making::detail

// ---- The interface's definitions ----

namespace move_making {

template <int Colour>
[[gnu::always_inline]] inline void makeMoveFor(Board& b, const Move m) {
    detail::makeWith<Colour, false>(b, m, detail::stateOf(b));
}

template <int Colour>
[[gnu::always_inline]] inline void unmakeMoveFor(Board& b) {
    if (b.historyLength <= b.setupHistoryLength) return;
    detail::unmakeWith<Colour>(b, b.gameHistory[b.historyLength - 1].move, detail::FromRecord{});
}

inline SavedPosition savePosition(const Board& b) {
    return {detail::stateOf(b), {detail::sideBitboardsOf<BLACK>(b), detail::sideBitboardsOf<WHITE>(b)}};
}

template <int Colour, bool EntryStateWritten>
[[gnu::always_inline]] inline void makeMoveFrom(Board& b, const Move m, const SavedPosition& saved) {
    TAVI_CHECK(b.historyLength == saved.state.historyLength && b.hashKey == saved.state.hashKey);
    detail::makeWith<Colour, EntryStateWritten>(b, m, saved.state);
}

[[gnu::always_inline]] inline void writeEntryState(Board& b, const StateBefore& s) {
    b.gameHistory[s.historyLength].state =
        HistoryEntry::packState(s.irreversibleCount, s.fiftyMoveCounter, s.castlingRights, s.epSquare);
    b.keyHistory[s.historyLength] = s.hashKey;
}

template <int Colour>
[[gnu::always_inline]] inline void unmakeToSaved(Board& b, const Move m, const SavedPosition& saved) {
    TAVI_CHECK(b.historyLength == saved.state.historyLength + 1);
    detail::unmakeWith<Colour>(b, m, detail::FromSaved{saved});
}

template <int Colour>
inline u64 exposingSquares(const Board& b) {
    using Us = Side<Colour>;
    using Them = Side<Us::other>;
    const int king = Us::kingSquare(b);
    u64 result = 0;
    u64 straight = Them::straightSliders(b) & rookLines[king];
    while (straight) result |= between[king][popSquare<Scan::Up>(straight)];
    u64 diagonal = Them::diagonalSliders(b) & bishopLines[king];
    while (diagonal) result |= between[king][popSquare<Scan::Up>(diagonal)];
    return result;
}

template <int Colour>
inline u64 kingLineSquares(const Board& b) {
    using Us = Side<Colour>;
    TAVI_CHECK(!b.attackedBy<Us::other>(Us::kingSquare(b)));
    u64 squares = exposingSquares<Colour>(b) | detail::squareBits[Us::kingSquare(b)].plain;
    if (b.epSquare) squares |= Us::pawnAttackersOf(b.epSquare) & Us::pawns(b);
    return squares;
}

inline bool needsLegalityTest(const Move m, u64 kingLines) { return (kingLines >> m.from()) & 1; }

template <int Colour>
inline bool legalAfterMoveNotInCheck(const Board& b, const Move m) {
    using Us = Side<Colour>;
    using Them = Side<Us::other>;
    const int king = Us::kingSquare(b);
    if (m.piece() == KING || m.isEnPassant()) return !b.attackedBy<Us::other>(king);
    const int line = direction[m.from()][king];
    if (line == LINE_NONE) return true;
    return !(b.lineAttacks(king, line) & Them::slidersAlong(b, line));
}

constexpr bool keyKnownBeforeMake(const Move m) {
    const detail::MoveKind kind = detail::kindOf(m);
    return kind == detail::MoveKind::Quiet || kind == detail::MoveKind::Push || kind == detail::MoveKind::Capture;
}

template <int Colour>
[[gnu::always_inline]] inline u32 keyAfter(const Board& b, const Move m) {
    using detail::MoveKind;
    switch (detail::kindOf(m)) {
        case MoveKind::Quiet: return b.hashKey ^ detail::menXors<Colour, MoveKind::Quiet>(m).key;
        case MoveKind::Push: return b.hashKey ^ detail::menXors<Colour, MoveKind::Push>(m).key;
        case MoveKind::Capture: return b.hashKey ^ detail::menXors<Colour, MoveKind::Capture>(m).key;
        default: return 0;
    }
}

}  // namespace move_making
