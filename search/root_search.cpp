// Iterative deepening with an aspiration window, the root search with its
// node-count move ordering, the ponder-move choice and the solve-time check.
#include <iterator>
#include <utility>

#include "base/config.h"
#include "position/board.h"
#include "position/hash.h"
#include "search/eval.h"
#include "search/move_picker.h"
#include "search/recognizers.h"
#include "search/search.h"
#include "search/thinking_output.h"

namespace {

constexpr int MAX_ITERATIONS = 50;
constexpr int ASPIRATION_MARGIN = 45;
// Marks the previous best move so that it is searched first.
constexpr std::uint64_t BEST_MOVE_FIRST = 100000000;
constexpr int PROMOTION_EXTENSION = 6;

}  // namespace

void Search::solveCheck(const std::vector<Move>* expected, std::int64_t* solveTime, bool bestMoveMode,
                        std::int64_t solveStart) {
    if (!expected) return;
    const bool listed = containsMove(pv[0][0].move, *expected);
    const bool solved = bestMoveMode ? listed : !listed;
    if (!solved)
        *solveTime = -1;
    else if (*solveTime == -1)
        *solveTime = now() - solveStart;
}

// Statistics, history, killers and the PV tags are reset on every call, but pv[0][0].move is kept,
// and so is the check mask unless the budget is under six seconds. Only an iteration that finishes
// without a stop sets the returned score.
int Search::think(std::int64_t timeMs, int* outDepth, bool ponder, int maxDepth,
                  const std::vector<Move>* expected, std::int64_t* solveTime, bool bestMoveMode) {
    Board& b = *board;
    eval = &getEval();
    recognizers = &getRecogTable();

    nodes = qNodes = betaCutoffs = firstMoveCutoffs = hashHits = 0;
    mateThreatExtensions = checkExtensions = exchangeExtensions = singleMoveExtensions = 0;
    futilityPrunes = 0;
    eval->lazyExits = 0;
    timeChecks = 0;
    // Budgets under six seconds get a time check every 16384 nodes; longer searches keep the mask
    // that the last search adapted.
    if (timeMs < 6000) nodeCheckMask = NODE_CHECK_MASK_SHORT;

    clearHistoryTable(b.historyTable);
    hashAge = std::uint32_t(b.irreversibleCount);
    for (PlyMoveList& list : b.plyLists) {
        list.killer1.clear();
        list.killer2.clear();
    }
    // MAX_ITERATIONS caps the iteration depth, whatever depth the caller asks for.
    if (maxDepth > MAX_ITERATIONS) maxDepth = MAX_ITERATIONS;

    noPost = !getConfig().post;
    bool ponderMoveMade = false;
    // Pondering makes the hint move on the board and searches the position after it.
    // ponderMoveMade records whether that move must be unmade before returning.
    if (ponder) {
        std::ostream* notes = thinkingStreams().ponderNotes;
        if (ponderMoveValid) {
            if (notes) *notes << "Pondering on " << ponderMove.toCoordinates() << std::endl;
            ponderMoveMade = b.makeMoveIfLegal(ponderMove) != 0;
        } else if (notes) {
            *notes << "Pondering (no move!)" << std::endl;
        }
    }

    pondering = ponder;
    // Only the open-ended budget lets checkTime end the search on a closed input.
    waitsForInput = timeMs >= OPEN_ENDED_SEARCH_MS;
    stop = false;
    startTime = now();
    timeLimit = double(timeMs) / 1000.0;
    // Input that is already waiting is seen at the first clock reading.
    lastInputPoll = startTime - INPUT_POLL_GAP_MS;

    // Only the tags are reset, so pv[0][0].move still holds the previous search's move until a
    // root move finishes.
    for (int row = 0; row < MAX_PLY; ++row) {
        pvLength[row] = 0;
        for (PvEntry& cell : pv[row]) cell.tag = PV_END;
    }
    windowAlpha = -INFINITE_SCORE;
    windowBeta = INFINITE_SCORE;
    lastPrintedScore = INFINITE_SCORE;
    int result = 0;

    const std::int64_t solveStart = now();
    *solveTime = -1;
    // With every count at zero, the first iteration keeps generation order, except that the
    // previous best move is moved to the front.
    for (std::uint64_t& count : rootMoveNodes) count = 0;
    iterationDepth = 1;

    while (iterationDepth <= maxDepth) {
        int r = rootSearch(windowAlpha, windowBeta, iterationDepth, expected, solveTime, bestMoveMode,
                           solveStart);
        solveCheck(expected, solveTime, bestMoveMode, solveStart);
        if (stop) break;
        bool researched = false;
        // Fail low: the search repeats with the window below r. For example, with window 0..90 and
        // r = -20, the new window is -INFINITE..-19.
        if (r <= windowAlpha) {
            printSearchInfo(iterationDepth, r, false, true, false);
            windowAlpha = -INFINITE_SCORE;
            windowBeta = r + 1;
            r = rootSearch(windowAlpha, windowBeta, iterationDepth, expected, solveTime, bestMoveMode,
                           solveStart);
            researched = true;
        } else if (r >= windowBeta) {
            printSearchInfo(iterationDepth, r, false, false, true);
            windowAlpha = r - 1;
            windowBeta = INFINITE_SCORE;
            r = rootSearch(windowAlpha, windowBeta, iterationDepth, expected, solveTime, bestMoveMode,
                           solveStart);
            researched = true;
        }
        // A window missed twice: the full window settles it. A stopped
        // re-search leaves nothing to settle.
        if (researched && !stop && (r <= windowAlpha || r >= windowBeta)) {
            windowAlpha = -INFINITE_SCORE;
            windowBeta = INFINITE_SCORE;
            r = rootSearch(windowAlpha, windowBeta, iterationDepth, expected, solveTime, bestMoveMode,
                           solveStart);
        }
        solveCheck(expected, solveTime, bestMoveMode, solveStart);
        if (stop) break;

        result = r;
        // A score above MATE_BAND is a mate MATE_SCORE - r plies away. For example, r = 99997 is
        // three plies away, so deepening stops once a depth-4 iteration has completed.
        if (r > MATE_BAND && iterationDepth > MATE_SCORE - r) {
            printSearchInfo(iterationDepth, r, true, false, false);
            break;
        }
        // The next iteration starts 45 either side of this score. For example, r = 30 gives the
        // window -15..75.
        windowAlpha = r - ASPIRATION_MARGIN;
        windowBeta = r + ASPIRATION_MARGIN;
        printSearchInfo(iterationDepth, r, true, false, false);
        ++iterationDepth;
    }

    // After a stop, pv[0][0] may hold a stale move, so it is checked before it is played or used
    // to pick the hint. While pondering, the board still carries the hint move, so the hint is
    // left unchanged.
    ensureLegalBestMove();
    if (!pondering) choosePonderMove();
    solveCheck(expected, solveTime, bestMoveMode, solveStart);

    *outDepth = iterationDepth;
    if (pondering) {
        if (ponderMoveMade) b.unmakeMove();
        return result;
    }
    printStatistics(result);
    return result;
}

// Generates the root moves and keeps pv[0][0] if it matches a legal one. Otherwise it puts the
// first legal move there as a one-move PV. With no legal move, or no room in the history, it
// leaves no move.
void Search::ensureLegalBestMove() {
    Board& b = *board;
    if (!b.historyHasRoom()) {
        resetPV(0);
        return;
    }
    const Move chosen = pv[0][0].move;
    const bool inCheck = b.inCheck(b.sideToMove);
    if (inCheck)
        b.generateEvasions(0);
    else
        b.generateMoves(0, true);
    const PlyMoveList& list = b.plyLists[0];
    Move firstLegal;
    bool chosenLegal = false;
    for (int i = 0; i < list.count; ++i) {
        const Move m = list.moves[i];
        if (!b.isLegal(m)) continue;
        if (firstLegal.isNull()) firstLegal = m;
        if (m.sameWord(chosen)) chosenLegal = true;
    }
    if (chosenLegal) return;
    if (firstLegal.isNull()) {
        resetPV(0);
        return;
    }
    pv[0][0] = PvEntry{firstLegal, PV_SEARCHED};
    pv[0][1].move = Move();
    pv[0][1].tag = PV_END;
    pvLength[0] = 1;
}

// The hint is the second PV move, tested on the board after the best move. If that test fails, it
// falls back to the table move stored for that position. If the best move itself is illegal, there
// is no hint.
void Search::choosePonderMove() {
    Board& b = *board;
    ponderMove = pv[0][1].move;
    ponderMoveValid = true;
    if (!b.makeMoveIfLegal(pv[0][0].move)) {
        ponderMove = Move();
        ponderMoveValid = false;
        return;
    }
    if (b.makeMoveIfLegal(ponderMove)) {
        b.unmakeMove();
    } else {
        ponderMove = Move();
        ponderMoveValid = false;
        // Depth 500 exceeds every stored depth: a hit yields the move only.
        HashEntry query;
        query.setRootState(b.hashLock, 500, b.sideToMove, b.castlingRights, b.epSquare);
        if (b.hash->probe(query, b.hashKey) && b.makeMoveIfLegal(query.move)) {
            b.unmakeMove();
            ponderMove = query.move;
            ponderMoveValid = true;
        }
    }
    // Undoes the best move; each inner unmake only undid the hint.
    b.unmakeMove();
}

// The first legal move is searched with the full window and the rest with the null window (alpha,
// alpha + 1). A move that beats alpha is searched again with windowBeta, which think passes as
// beta. Moves are picked in order of the node counts from the previous iteration.
int Search::rootSearch(int alpha, int beta, int depth, const std::vector<Move>* expected,
                       std::int64_t* solveTime, bool bestMoveMode, std::int64_t solveStart) {
    Board& b = *board;
    if (!b.historyHasRoom()) return 0;
    int singleReply = 0;
    if (b.inCheck(b.sideToMove)) {
        b.generateEvasions(0);
        // A single evasion extends every root move, and there is only one.
        if (b.plyLists[0].count == 1) {
            singleReply = SINGLE_REPLY_EXTENSION;
            ++singleMoveExtensions;
        }
    } else {
        b.generateMoves(0, true);
    }
    PlyMoveList& list = b.plyLists[0];
    const bool inCheckHere = b.inCheck(b.sideToMove);

    // Slots beyond the node-count table are never ordered by it.
    const int tableSlots = int(std::size(rootMoveNodes));
    auto slotNodes = [&](int slot) -> std::uint64_t { return slot < tableSlots ? rootMoveNodes[slot] : 0; };

    // slotOf pairs each list position with the move's generation index, which is the index of its
    // rootMoveNodes count. The swaps below keep the pairs together.
    int slotOf[MAX_MOVES];
    for (int i = 0; i < list.count; ++i) {
        slotOf[i] = i;
        if (i < tableSlots && list.moves[i] == pv[0][0].move) rootMoveNodes[i] = BEST_MOVE_FIRST;
    }

    int searchBeta = beta;
    bool first = true;
    int searched = 0;
    // This is a selection sort done one step at a time: the move with the largest count is swapped
    // to place i, and on a tie the earlier move stays.
    for (int i = 0; i < list.count; ++i) {
        int pick = i;
        for (int k = i + 1; k < list.count; ++k)
            if (slotNodes(slotOf[k]) > slotNodes(slotOf[pick])) pick = k;
        if (pick != i) {
            std::swap(list.moves[i], list.moves[pick]);
            std::swap(list.scores[i], list.scores[pick]);
            std::swap(slotOf[i], slotOf[pick]);
        }
        const Move m = list.moves[i];
        const int slot = slotOf[i];

        // An illegal move leaves its count untouched.
        if (!b.makeMoveIfKingSafe(m)) continue;
        const std::uint64_t nodesBefore = nodes;
        ++nodes;
        const bool givesCheck = b.inCheck(b.sideToMove);
        int extension = 0;
        if (givesCheck) {
            extension += ONE_PLY;
            ++checkExtensions;
        }
        if (m.isPromotion()) extension += PROMOTION_EXTENSION;
        extension += singleReply;
        // Depth is counted in sixteenths. For example, depth 5 with a check gives 80 - 16 + 16 =
        // 80. Depth 1 with no extension gives 0, which goes to quiescence.
        const int childDepth = ONE_PLY * depth - ONE_PLY + (useExtensions ? extension : 0);

        auto searchChild = [&](int childAlpha, int childBeta) {
            return childDepth < ONE_PLY ? -quiesce(1, -childBeta, -childAlpha)
                                        : -search(-childBeta, -childAlpha, childDepth, 1, false, givesCheck);
        };
        int s = searchChild(alpha, searchBeta);
        // A stopped search leaves the move half searched, so the caller discards this result.
        if (stop) {
            b.unmakeMove();
            return alpha;
        }
        if (!first && s > alpha) s = searchChild(alpha, windowBeta);
        b.unmakeMove();
        // The size of this move's subtree orders the move in the next iteration.
        if (slot < tableSlots) rootMoveNodes[slot] = nodes - nodesBefore;
        ++searched;
        if (stop) return alpha;

        // If the first move falls below the window, the whole iteration fails low at once. think
        // then widens the window and searches again.
        if (first && s < windowAlpha) {
            pv[0][0].move = m;
            pvLength[0] = 1;
            return s;
        }
        if (s > alpha) {
            alpha = s;
            updatePV(0, m, PV_SEARCHED);
            solveCheck(expected, solveTime, bestMoveMode, solveStart);
            // A fail high trims the PV to the move alone and gives the move a history bonus of
            // depth squared.
            if (s >= windowBeta) {
                updateHistory(b.historyTable, m, depth * depth);
                pvLength[0] = 1;
                return s;
            }
            printSearchInfo(iterationDepth, s, false, false, false);
        }
        searchBeta = alpha + 1;
        first = false;
    }
    if (stop) return alpha;
    // If no root move was legal, the side to move is mated (-INFINITE_SCORE) or stalemated (0).
    if (searched == 0) {
        resetPV(0);
        return inCheckHere ? -INFINITE_SCORE : 0;
    }
    // A fail-low iteration keeps only the first PV move.
    if (alpha <= windowAlpha) pvLength[0] = 1;
    return alpha;
}
