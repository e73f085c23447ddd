// Quiescence: stand pat on the static evaluation, then only captures and
// promotions that can still lift the score above alpha.
#include <algorithm>
#include <utility>

#include "position/board.h"
#include "position/hash.h"
#include "search/eval.h"
#include "search/move_picker.h"
#include "search/search.h"

namespace {

constexpr int DELTA_MARGIN = 125;
constexpr int QUEEN_PROMOTION_KEY = 1 << 24;

// Queen promotions first, then most valuable victim, least valuable attacker;
// under-promotions last.
inline int captureKey(const Move& m) {
    if (m.isPromotion()) return m.promotionPiece() == QUEEN ? QUEEN_PROMOTION_KEY : 0;
    return (m.capturedPiece() << 19) + ((7 - m.piece()) << 16);
}

// The value of the other side's most valuable man, the king aside: a delta
// threshold above it drops every capture of Colour, to move.
template <int Colour>
int highestVictimValueFor(const Board& b) {
    using Them = Side<Side<Colour>::other>;
    if (Them::queens(b)) return pieceValue[QUEEN];
    if (Them::rooks(b)) return pieceValue[ROOK];
    if (Them::bishops(b) | Them::knights(b)) return std::max(pieceValue[KNIGHT], pieceValue[BISHOP]);
    if (Them::pawns(b)) return pieceValue[PAWN];
    return 0;
}

// A pawn of Colour's one step from promoting.
template <int Colour>
bool canPromoteFor(const Board& b) {
    using Us = Side<Colour>;
    return (Us::pawns(b) & rowMask[Us::rowOfRelativeRank(7)]) != 0;
}

inline int highestVictimValue(const Board& b) {
    return b.sideToMove == WHITE ? highestVictimValueFor<WHITE>(b) : highestVictimValueFor<BLACK>(b);
}
inline bool canPromote(const Board& b) {
    return b.sideToMove == WHITE ? canPromoteFor<WHITE>(b) : canPromoteFor<BLACK>(b);
}

}  // namespace

int Search::quiesce(int ply, int alpha, int beta) {
    ++qNodes;
    if (timeCheckDue() && checkTime()) {
        stop = true;
        return beta;
    }
    Board& b = *board;
    resetPV(ply);
    if (noRoomBelow(ply)) return eval->evaluate(b, alpha, beta);

    const int standPat = eval->evaluate(b, alpha, beta);
    if (standPat >= beta) return standPat;
    if (standPat > alpha) alpha = standPat;

    const int threshold = alpha - b.materialForSideToMove() - DELTA_MARGIN;
    const bool promotions = canPromote(b);
    // Every capture would fall to the delta test and there is no promotion:
    // the list would be made only to be passed over.
    if (threshold > highestVictimValue(b) && !promotions) return alpha;
    generateCaptures(b, ply);
    PlyMoveList& list = b.plyLists[ply];
    for (int i = 0; i < list.count; ++i) list.scores[i] = captureKey(list.moves[i]);

    Move bestMove;
    int lastScore = -INFINITE_SCORE;
    for (int i = 0; i < list.count; ++i) {
        int pick = i;
        for (int k = i + 1; k < list.count; ++k)
            if (list.scores[k] > list.scores[pick]) pick = k;
        if (pick != i) {
            std::swap(list.moves[i], list.moves[pick]);
            std::swap(list.scores[i], list.scores[pick]);
        }
        const Move m = list.moves[i];
        if (!m.isPromotion() && pieceValue[m.capturedPiece()] < threshold) {
            // Without promotions the list runs by the victim's value: the
            // moves still to come fall to the same test.
            if (!promotions) break;
            continue;
        }
        if (!b.exchangeReaches(m, std::max(0, threshold))) continue;

        b.makeMove(m);
        // The child's evaluation starts with its pawn-table slot.
        b.pawnHash->prefetch(b.pawnKey);
        if (!b.isPositionLegal()) {
            b.unmakeMove();
            continue;
        }
        const int s = -quiesce(ply + 1, -beta, -alpha);
        b.unmakeMove();
        lastScore = s;
        if (s <= alpha) continue;
        if (s >= beta) {
            // A push promotion or an en-passant capture (no capture flag)
            // becomes a killer; a capture does not.
            list.updateKillers(m);
            return s;
        }
        alpha = s;
        bestMove = m;
    }
    if (!bestMove.isNull() && lastScore >= alpha) updatePV(ply, bestMove, PV_QUIESCENCE);
    return alpha;
}
