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

}  // namespace

int Search::quiesce(int ply, int alpha, int beta) {
    ++qNodes;
    if (((nodes + qNodes) & nodeCheckMask) == 0 && checkTime()) {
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
        if (!m.isPromotion() && pieceValue[m.capturedPiece()] < threshold) continue;
        // A man taking one worth at least itself keeps at least the
        // difference whatever follows (it may stop after one recapture):
        // when that already clears both tests the exchange needs no working out.
        const int leastKept = pieceValue[m.capturedPiece()] - pieceValue[m.piece()];
        const bool surelyKeepsEnough =
            m.isCapture() && !m.isPromotion() && leastKept >= std::max(0, threshold);
        if (!surelyKeepsEnough) {
            const int exchange = b.staticExchange(m);
            list.seeValues[i] = exchange;
            if (exchange < 0 || exchange < threshold) continue;
        }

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
            if (!m.isCapture() && !m.sameWord(list.killer1)) {
                list.killer2 = list.killer1;
                list.killer1 = m;
            }
            return s;
        }
        alpha = s;
        bestMove = m;
    }
    if (!bestMove.isNull() && lastScore >= alpha) updatePV(ply, bestMove, PV_QUIESCENCE);
    return alpha;
}
