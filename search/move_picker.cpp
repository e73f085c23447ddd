#include "search/move_picker.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/util.h"
#include "position/board.h"
#include "position/exchange.h"
#include "position/piece_moves.h"

namespace {

// Pawn captures, en passant and promotions first; then the captures of the
// rooks and queens along ranks and files, of the bishops and queens along
// diagonals, of the knights and of the king, each kind with its men and
// their targets in the side's order: white highest square first, black
// lowest first. A kind that reaches the enemy king stops there; the kinds
// after it still come.
template <int Colour>
void generateCapturesFor(Board& b, int ply) {
    constexpr Scan order = Colour == WHITE ? Scan::Down : Scan::Up;
    if constexpr (Colour == WHITE)
        b.generateWhitePawnCaptures(ply);
    else
        b.generateBlackPawnCaptures(ply);
    generatePieceCaptures<Colour, ROOK, order>(b);
    generatePieceCaptures<Colour, BISHOP, order>(b);
    generatePieceCaptures<Colour, KNIGHT, order>(b);
    generatePieceCaptures<Colour, KING, order>(b);
}

}  // namespace

void generateCaptures(Board& b, int ply) {
    PlyMoveList& list = b.plyLists[ply];
    list.count = 0;
    b.currentList = &list;
    b.emptySquares = ~(b.wPieces | b.bPieces);
    if (b.sideToMove == WHITE)
        generateCapturesFor<WHITE>(b, ply);
    else
        generateCapturesFor<BLACK>(b, ply);
}

void updateHistory(i32 (&table)[64][64], const Move& move, int bonus) {
    i32& counter = table[move.to()][move.from()];
    if (bonus > HISTORY_LIMIT - counter) {
        for (auto& row : table)
            for (i32& c : row) c /= 2;
        if (bonus > HISTORY_LIMIT - counter) bonus = HISTORY_LIMIT - counter;
    }
    counter += bonus;
}

namespace {

// A capture whose exchange is not worked out yet holds this plus its gain;
// it lies below every exchange value and SKIP_MARKER, so it never ties one.
constexpr i32 UNSCORED_CAPTURE = -(1 << 30);
constexpr bool unscored(i32 score) { return score < SKIP_MARKER; }

}  // namespace

MovePicker::MovePicker(Board* theBoard, int thePly, Move theHashMove, int theStage)
    : board(theBoard), ply(thePly), hashMove(theHashMove), stage(theStage) {
    // The evasion generator works only in check; the other stages hand out
    // moves that the node tests for legality on the king's lines alone,
    // which is enough only out of check.
    TAVI_CHECK(stage != START || !board->inCheck(board->sideToMove));
    TAVI_CHECK(stage != EVASIONS || board->inCheck(board->sideToMove));
}

bool MovePicker::pseudoLegal(const Move& m) const {
    return board->sideToMove == WHITE ? board->isPseudoLegalWhite(m) != 0
                                      : board->isPseudoLegalBlack(m) != 0;
}

Move MovePicker::nextMove() {
    switch (stage) {
        case START:
            stage = CAPTURES;
            if (!hashMove.isNull() && pseudoLegal(hashMove)) return hashMove;
            [[fallthrough]];
        case CAPTURES: {
            generateCaptures(*board, ply);
            list = &board->plyLists[ply];
            // The exchanges are worked out as the picks need them: a capture
            // that cannot reach the highest value so far is passed over.
            for (int i = 0; i < list->count; ++i)
                list->scores[i] = list->moves[i].sameWord(hashMove) ? SKIP_MARKER
                                                                    : UNSCORED_CAPTURE + exchangeGain(list->moves[i]);
            cursor = 0;
            stage = GOOD_CAPTURES;
            [[fallthrough]];
        }
        case GOOD_CAPTURES: {
            while (cursor < list->count && list->scores[cursor] == SKIP_MARKER) ++cursor;
            if (cursor < list->count) {
                const int best = highestFromCursor<true>();
                std::swap(list->moves[best], list->moves[cursor]);
                std::swap(list->scores[best], list->scores[cursor]);
                // Losing captures wait behind the quiet moves.
                if (list->scores[cursor] >= 0) return list->moves[cursor++];
            }
            return killerStep();
        }
        case KILLER2: return killer2Step();
        case QUIETS: return quietStep();
        case REST: return restStep();
        case EVASIONS:
            board->generateEvasions(ply);
            list = &board->plyLists[ply];
            scoreMoves();
            cursor = 0;
            stage = EVASION_SELECT;
            return Move();
        case EVASION_SELECT: return selectRest();
        default: return Move();
    }
}

Move MovePicker::killerStep() {
    stage = KILLER2;
    const Move killer = board->plyLists[ply].killer1;
    if (!killer.sameWord(hashMove) && !killer.isNull() && pseudoLegal(killer)) return killer;
    return killer2Step();
}

Move MovePicker::killer2Step() {
    stage = QUIETS;
    const PlyMoveList& own = board->plyLists[ply];
    const Move killer = own.killer2;
    if (!killer.sameWord(own.killer1) && !killer.sameWord(hashMove) && !killer.isNull() &&
        pseudoLegal(killer))
        return killer;
    return quietStep();
}

Move MovePicker::quietStep() {
    Board& b = *board;
    PlyMoveList& own = b.plyLists[ply];
    list = &own;
    // Appended behind the losing captures still in the list.
    b.generateMoves(ply, false);
    // The moves already handed out (table move, killers) are closed up
    // over, and the list ends with the rest; losing captures keep their
    // exchange values, quiet moves get their history. Nearly every quiet
    // stage then runs to its end (the pruning nodes count their futile
    // moves one by one): the whole order costs less at once than a scan per
    // move.
    int end = cursor;
    for (int i = cursor; i < own.count; ++i) {
        const Move m = own.moves[i];
        if (m.sameWord(hashMove) || m.sameWord(own.killer1) || m.sameWord(own.killer2)) continue;
        // The capture stage moved on when the best exchange left fell below
        // zero, and it passes a capture over unscored only while its gain,
        // never negative, lies below the best so far: every capture here
        // has its exchange value.
        TAVI_CHECK(!m.isCapture() || !unscored(own.scores[i]));
        own.scores[end] = m.isCapture() ? own.scores[i] : b.historyTable[m.to()][m.from()];
        own.moves[end] = m;
        ++end;
    }
    own.count = end;
    orderLikeSelection(own, cursor, end);
    stage = REST;
    return restStep();
}

Move MovePicker::restStep() {
    if (cursor >= list->count) return Move();
    return list->moves[cursor++];
}

void orderLikeSelection(PlyMoveList& list, int begin, int end) {
    Move* moves = list.moves;
    i32* scores = list.scores;
    // Moves scored above zero (quiet moves with history) are few and mostly
    // scored apart: they are ranked, highest score first and equal scores by
    // place. The others (no history, losing captures) hold few different
    // scores, the highest of which is noted.
    u64 ranked[MAX_MOVES];
    int positives = 0;
    i32 highestRest = std::numeric_limits<i32>::min();
    for (int i = begin; i < end; ++i) {
        const i32 score = scores[i];
        if (score > 0) {
            const u64 key = u64(u32(score)) << 32 | u32(MAX_MOVES - 1 - (i - begin));
            int j = positives++;
            while (j > 0 && ranked[j - 1] < key) {
                ranked[j] = ranked[j - 1];
                --j;
            }
            ranked[j] = key;
        } else {
            highestRest = std::max(highestRest, score);
        }
    }
    auto placeOf = [](u64 key) { return MAX_MOVES - 1 - int(u32(key)); };

    // The ranked moves go to the front one by one as the selection takes
    // them: each swaps places with the move at the front. `holder` maps a
    // place to the move (by starting place) now there, `at` the other way;
    // only the places and moves the swaps can reach are set.
    int holder[MAX_MOVES];
    int at[MAX_MOVES];
    for (int r = 0; r < positives; ++r) {
        holder[r] = r;
        at[placeOf(ranked[r])] = placeOf(ranked[r]);
    }
    int front = 0;
    for (int r = 0; r < positives;) {
        int runEnd = r + 1;
        while (runEnd < positives && (ranked[runEnd] >> 32) == (ranked[r] >> 32)) ++runEnd;
        // Equal scores go by their places now: an earlier swap may have
        // moved one behind another.
        for (int i = r + 1; i < runEnd; ++i) {
            const u64 key = ranked[i];
            int j = i;
            while (j > r && at[placeOf(ranked[j - 1])] > at[placeOf(key)]) {
                ranked[j] = ranked[j - 1];
                --j;
            }
            ranked[j] = key;
        }
        for (; r < runEnd; ++r) {
            const int e = placeOf(ranked[r]);
            const int from = at[e];
            if (from != front) {
                const int displaced = holder[front];
                holder[from] = displaced;
                at[displaced] = from;
                std::swap(moves[begin + front], moves[begin + from]);
                std::swap(scores[begin + front], scores[begin + from]);
            }
            ++front;
        }
    }

    // Then one pass per remaining score, highest first: its moves come to
    // the front in the order they stand, as the selection's ties go, and the
    // pass finds the next score down.
    i32 wanted = highestRest;
    for (int k = begin + front; k < end;) {
        i32 next = std::numeric_limits<i32>::min();
        for (int i = k; i < end; ++i) {
            const i32 score = scores[i];
            if (score != wanted) {
                next = std::max(next, score);
                continue;
            }
            if (i != k) {
                std::swap(moves[k], moves[i]);
                std::swap(scores[k], scores[i]);
            }
            ++k;
        }
        wanted = next;
    }
}

int MovePicker::nextTie() {
    --tiesLeft;
    int at = lastPick + 1;
    TAVI_CHECK(at < list->count);
    while (list->scores[at] != tieScore) {
        ++at;
        TAVI_CHECK(at < list->count);
    }
    return lastPick = at;
}

template <bool UnscoredCaptures>
int MovePicker::highestFromCursor() {
    i32* scores = list->scores;
    if (tiesLeft > 0) return nextTie();
    const int end = list->count;
    // In the capture stage an unscored capture has its exchange worked out
    // only when it could still reach the highest value so far: its exchange
    // never ends above its gain, so below that it neither beats nor ties it.
    auto exact = [this, scores](int i) {
        if (unscored(scores[i])) scores[i] = board->staticExchange(list->moves[i]);
        return scores[i];
    };
    i32 highest = UnscoredCaptures ? exact(cursor) : scores[cursor];
    int at = cursor;
    int ties = 0;
    for (int i = cursor + 1; i < end; ++i) {
        i32 score = scores[i];
        if (UnscoredCaptures && unscored(score)) {
            if (score - UNSCORED_CAPTURE < highest) continue;
            score = exact(i);
        }
        if (score < highest) continue;
        if (score == highest) {
            ++ties;
        } else {
            highest = score;
            at = i;
            ties = 0;
        }
    }
    tieScore = highest;
    tiesLeft = ties;
    return lastPick = at;
}

Move MovePicker::selectRest() {
    if (cursor >= list->count) return Move();
    const int best = highestFromCursor<false>();
    std::swap(list->moves[best], list->moves[cursor]);
    std::swap(list->scores[best], list->scores[cursor]);
    return list->moves[cursor++];
}

void MovePicker::scoreMoves() {
    const Board& b = *board;
    PlyMoveList& own = board->plyLists[ply];
    for (int i = 0; i < own.count; ++i) {
        const Move m = own.moves[i];
        int score;
        if (m == hashMove) {
            score = 900000000;
        } else if (m == own.killer1) {
            score = 99999999;
        } else if (m == own.killer2) {
            score = 99999998;
        } else if (m.isCapture() || m.isPromotion()) {
            const int v = board->staticExchange(m);
            score = v >= 0 ? v + 150000000 : v + 1500;
        } else {
            score = b.historyTable[m.to()][m.from()];
        }
        own.scores[i] = score;
    }
}
