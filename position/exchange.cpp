// Static exchange evaluation: the material result of the captures that a
// move starts on its to-square, each side taking with its least valuable man.
#include "position/exchange.h"

#include <algorithm>

#include "position/board.h"
#include "position/tables.h"

namespace {

// The slider that a piece leaving `square` uncovers against `target`: the
// first piece past it on the line from the target, when that is a slider of
// the line's kind not yet used. Pieces already taken off stand between
// `square` and the target, so the full occupancy gives the same first piece.
inline u64 xrayBehind(int target, int square, u64 occupied, u64 straight, u64 diagonal,
                      u64 remaining) {
    const u64 past = beyond[target][square] & occupied;
    if (!past) return 0;
    const int nearest = square < target ? highestSquare(past) : lowestSquare(past);
    const u64 sliders = (rookLines[target] & bitMask[square]) ? straight : diagonal;
    return bitMask[nearest] & sliders & remaining;
}

// The exchange on the move's to-square, each side taking with its least
// valuable man and free to stop instead. Exact: the material the mover keeps.
// Bounded: whether that reaches `bound` (1 or 0), known as soon as one side's
// choice settles it. With b_k the mover's balance after k captures, the value
// is min(b_1, max(b_2, min(b_3, ...))); so the answer is no once a capture of
// the mover leaves it below the bound (the other side stops there), yes once
// a capture of the other side still leaves it at the bound (the mover stops),
// and otherwise the last balance decides.
template <bool Bounded>
int exchangeOn(const Board& b, const Move& move, int bound) {
    const int from = move.from();
    const int to = move.to();
    const bool promotion = move.isPromotion();
    const int gain = exchangeGain(move);
    int occupantValue = promotion ? pieceValue[move.promotionPiece()] : pieceValue[move.piece()];
    if constexpr (Bounded) {
        if (gain < bound) return 0;
        if (gain - occupantValue >= bound) return 1;
    }

    const u64 occupied = b.wPieces | b.bPieces;
    const u64 straight = b.wRooks | b.bRooks | b.wQueens | b.bQueens;
    const u64 diagonal = b.wBishops | b.bBishops | b.wQueens | b.bQueens;
    u64 attackers = (blackPawnAttacks[to] & b.wPawns) | (whitePawnAttacks[to] & b.bPawns) |
                    (knightAttacks[to] & (b.wKnights | b.bKnights)) | (kingAttacks[to] & (b.wKing | b.bKing));
    if (rookLines[to] & straight) attackers |= b.rookAttacks(to) & straight;
    if (bishopLines[to] & diagonal) attackers |= b.bishopAttacks(to) & diagonal;
    // An en-passant capture carries no capture flag: its pawn stays listed.
    if (move.isCapture()) attackers &= ~bitMask[from];
    u64 remaining = ~(bitMask[to] | bitMask[from]);
    attackers |= xrayBehind(to, from, occupied, straight, diagonal, remaining);

    int side = b.sideToMove ^ 3;
    // Nobody takes back: the capture wins what it takes.
    if (!(attackers & (side == WHITE ? b.wPieces : b.bPieces))) return Bounded ? 1 : gain;

    // balance[k] = b_k; one entry per piece on the board plus the first one.
    int balance[40];
    balance[1] = gain;
    const u64 byKind[6] = {b.wPawns | b.bPawns, b.wKnights | b.bKnights, b.wBishops | b.bBishops,
                           b.wRooks | b.bRooks, b.wQueens | b.bQueens,   b.wKing | b.bKing};
    int k = 1;
    for (;;) {
        const bool white = side == WHITE;
        const u64 own = attackers & (white ? b.wPieces : b.bPieces);
        if (!own) break;
        // The least valuable attacker; of several, white takes its highest
        // square, black its lowest.
        int kind = 0;
        while (!(own & byKind[kind])) ++kind;
        const u64 candidates = own & byKind[kind];
        const int square = white ? highestSquare(candidates) : lowestSquare(candidates);
        const int attackerValue = pieceValue[PAWN + kind];
        attackers &= ~bitMask[square];
        remaining &= ~bitMask[square];
        attackers |= xrayBehind(to, square, occupied, straight, diagonal, remaining);

        // Odd k: the mover has just taken; even k: the other side has.
        ++k;
        const bool moverTook = (k & 1) != 0;
        balance[k] = moverTook ? balance[k - 1] + occupantValue : balance[k - 1] - occupantValue;
        if constexpr (Bounded) {
            if (moverTook && balance[k] < bound) return 0;
            if (!moverTook && balance[k] >= bound) return 1;
        }
        if (occupantValue == pieceValue[KING] || attackers == 0 || k == 39) break;
        occupantValue = attackerValue;
        side ^= 3;
    }
    if constexpr (Bounded) return balance[k] >= bound ? 1 : 0;

    // Back from the last capture: after the mover's captures the other side
    // chooses (the lower), after its own the mover does (the higher).
    int value = balance[k];
    for (int i = k - 1; i >= 1; --i) value = (i & 1) ? std::min(balance[i], value) : std::max(balance[i], value);
    return value;
}

}  // namespace

int Board::staticExchange(const Move& move) { return exchangeOn<false>(*this, move, 0); }

bool Board::exchangeReaches(const Move& move, int bound) const { return exchangeOn<true>(*this, move, bound) != 0; }
