// The interior node: principal-variation alpha-beta with table cut-offs,
// recognizers, null move with mate-threat detection, fractional extensions and
// extended futility pruning.
#include <algorithm>

#include "position/board.h"
#include "position/hash.h"
#include "position/move_making.h"
#include "search/eval.h"
#include "search/move_picker.h"
#include "search/recognizers.h"
#include "search/search.h"

namespace {

constexpr int MATE_THREAT_EXTENSION = 12;
constexpr int RECAPTURE_EXTENSION = 4;
constexpr int SEVENTH_RANK_EXTENSION = 6;
// Null move answered by a mate this close counts as a mate threat.
constexpr int MATE_THREAT_SCORE = -99500;
// Extensions stop deep in the tree, where only forcing lines still run.
constexpr int EXTENSION_PLY_LIMIT = 80;
// Room a node keeps in the game record for its move and the one below.
constexpr int RECORD_RESERVE = 2;

// A capture on the square where the previous move captured a piece of the
// same value.
bool recapturesEqual(const Move previous, const Move m) {
    return m.isCapture() && previous.isCapture() && previous.to() == m.to() &&
           pieceValue[previous.capturedPiece()] == pieceValue[m.capturedPiece()];
}

// The squares from which a move can uncover a line to a king: those between
// either king and a slider of the other side on the king's lines.
u64 lineOpeningSquares(const Board& b) {
    return move_making::exposingSquares<WHITE>(b) | move_making::exposingSquares<BLACK>(b);
}

// Starts loading the table slots of the child after m, unless m changes the
// key in a way only make works out; true when it started.
bool prefetchChildSlots(const Board& b, const Move m) {
    const u32 key = b.sideToMove == WHITE ? move_making::keyAfter<WHITE>(b, m)
                                          : move_making::keyAfter<BLACK>(b, m);
    if (key == 0) return false;
    b.hash->prefetch(key);
    return true;
}

// A table probe waits on memory more than on anything else in the search,
// and loading a child's slots just before its move is made hides only part
// of that wait. Once the quiet moves are in order, the slots of the next two
// start loading while the current move's subtree is searched (one, three or
// four ahead measured about the same). Pruning nodes are left out: they drop
// most of their moves unsearched.
constexpr int SLOTS_AHEAD = 2;

// The places of the ordered quiet moves whose child slots were started
// ahead, as the picker hands them out.
class SlotsAhead {
public:
    // Starts the slots of the moves up to SLOTS_AHEAD places after the one
    // the picker has just handed out, those not started before.
    void advance(const Board& b, const MovePicker& picker) {
        const int end = std::min(picker.cursor + SLOTS_AHEAD, picker.orderedEnd());
        for (int i = std::max(started, picker.cursor); i < end; ++i) prefetchChildSlots(b, picker.list->moves[i]);
        started = std::max(started, end);
    }
    // Whether the slots of m, the move the picker has just handed out, were
    // started ahead.
    bool loading(const MovePicker& picker, const Move m) const {
        const int place = picker.cursor - 1;
        return place >= 0 && place < std::min(started, picker.orderedEnd()) && move_making::keyKnownBeforeMake(m);
    }

private:
    int started = 0;  // the places below it have been started
};

// What a move of the side to move is sure to do, found without making it:
// nothing known, illegal, or legal and giving no check. The side to move is
// not in check and, as in every searched position, neither is the other
// side; so only a line opened through the from-square or the moved man itself
// could attack a king. A king's step is legal exactly when its square is not
// attacked (no slider sees through the king's square without checking it)
// and checks only by uncovering a line. Castling, en passant and promotions
// take the full test.
enum class Unmade { UNKNOWN, ILLEGAL, QUIET };
Unmade outcomeWithoutMaking(const Board& b, const Move m, u64 lineOpening) {
    const int piece = m.piece();
    const int from = m.from();
    const int to = m.to();
    if (m.isEnPassant() || m.isPromotion() || m.isCastling() || (lineOpening & bitMask[from]))
        return Unmade::UNKNOWN;
    const bool white = b.sideToMove == WHITE;
    if (piece == KING) return b.isAttacked(to, white ? BLACK : WHITE) ? Unmade::ILLEGAL : Unmade::QUIET;
    const int king = white ? b.blackKingSquare : b.whiteKingSquare;
    const u64 kingBit = bitMask[king];
    bool checks;
    if (piece == PAWN) {
        checks = ((white ? whitePawnAttacks[to] : blackPawnAttacks[to]) & kingBit) != 0;
    } else if (piece == KNIGHT) {
        checks = (knightAttacks[to] & kingBit) != 0;
    } else {
        const int line = direction[to][king];
        const bool straight = line == LINE_ROW || line == LINE_FILE;
        const bool reaches = piece == QUEEN ? line != LINE_NONE : piece == ROOK ? straight : line > LINE_FILE;
        const u64 occupiedAfter = ((b.wPieces | b.bPieces) & ~bitMask[from]) | bitMask[to];
        checks = reaches && (between[to][king] & occupiedAfter) == 0;
    }
    return checks ? Unmade::UNKNOWN : Unmade::QUIET;
}

}  // namespace

bool Search::noRoomBelow(int ply) const {
    return board->historyLength >= GAME_RECORD_SIZE - RECORD_RESERVE || ply >= MAX_PLY - 1;
}

bool Search::nullMoveAllowed(int beta, int depth, int& reduction) const {
    const Board& b = *board;
    const PieceCounters& pc = b.pieceCounters;
    int pieces, balance;
    if (b.sideToMove == WHITE) {
        pieces = pc.whiteTotal - pc.pieceCount[PAWN];
        balance = pc.materialBalance;
    } else {
        pieces = pc.blackTotal - pc.pieceCount[7 + PAWN];
        balance = -pc.materialBalance;
    }
    if (balance < beta - 200 || pieces < 2) return false;
    reduction = depth >= 6 * ONE_PLY ? 3 * ONE_PLY : 2 * ONE_PLY;
    return true;
}

int Search::search(int alpha, int beta, int depth, int ply, bool afterNull, bool inCheck) {
    if (((nodes + qNodes) & nodeCheckMask) == 0 && checkTime()) {
        stop = true;
        return beta;
    }
    Board& b = *board;
    if (noRoomBelow(ply)) {
        resetPV(ply);
        return eval->evaluate(b, alpha, beta);
    }

    if (b.repetitionCount() != 0) {
        resetPV(ply);
        return 0;
    }

    HashEntry entry;
    entry.setRootState(b.hashLock, depth, b.sideToMove, b.castlingRights, b.epSquare);
    entry.move = Move();
    bool tableHadPosition = false;
    if (b.hash->probe(entry, b.hashKey)) {
        ++hashHits;
        tableHadPosition = true;
        int s = entry.score;
        switch (entry.bound()) {
            case EXACT:
                if (s < -MATE_BAND)
                    s += ply;
                else if (s > MATE_BAND)
                    s -= ply;
                resetPV(ply);
                return s;
            case LOWER_BOUND:
                if (s >= beta) return s;
                if (s > alpha) alpha = s - 1;
                break;
            case UPPER_BOUND:
                if (s <= alpha) return s;
                if (s < beta) beta = s + 1;
                break;
            default: break;
        }
    }
    const Move hashMove = tableHadPosition ? entry.move : Move();

    bool recognized = false;
    const PieceCounters& pc = b.pieceCounters;
    if (!tableHadPosition && pc.whiteTotal <= 4 && pc.blackTotal <= 4) {
        if (RecogTable::Recognizer* recognizer = recognizers->lookup(pc.whiteSignature, pc.blackSignature)) {
            const int kind = recognizer->recognize(b);
            if (kind != RECOG_NONE) {
                recognized = true;
                const int r = recognizer->score;
                if (kind == RECOG_EXACT) return r;
                if (kind == RECOG_LOWER_BOUND) {
                    if (r >= beta) return r;
                    alpha = std::max(alpha, r);
                } else if (kind == RECOG_UPPER_BOUND) {
                    if (r <= alpha) return r;
                    beta = std::min(beta, r);
                }
            }
        }
    }

    auto store = [&](Bound bound, int score, Move move) {
        HashEntry record;
        record.lock = b.hashLock;
        record.score = score;
        record.move = move;
        record.setState(depth, b.sideToMove, b.castlingRights, b.epSquare, b.irreversibleCount, bound);
        b.hash->store(record, b.hashKey, int(hashAge));
    };

    int nodeExtension = 0;
    int reduction = 0;
    if (useNullMove && !inCheck && !afterNull && nullMoveAllowed(beta, depth, reduction)) {
        b.makeMove(Move());
        const int c = depth - reduction;
        const int s = c >= 2 * ONE_PLY ? -search(-beta, -beta + 1, c - ONE_PLY, ply + 1, true, false)
                                       : -quiesce(ply + 1, -beta, -beta + 1);
        b.unmakeMove();
        if (stop) return beta;
        if (s >= beta) {
            // Stored as it came, a mate score included.
            store(LOWER_BOUND, s, Move());
            return s;
        }
        if (s <= MATE_THREAT_SCORE) {
            nodeExtension = MATE_THREAT_EXTENSION;
            ++mateThreatExtensions;
        }
    }

    MovePicker picker(&b, ply, hashMove, inCheck ? MovePicker::EVASIONS : MovePicker::START);
    if (inCheck) {
        picker.nextMove();
        if (b.plyLists[ply].count == 1) {
            nodeExtension = SINGLE_REPLY_EXTENSION;
            ++singleMoveExtensions;
        }
    }

    int bestScore = -INFINITE_SCORE;
    bool pruning = false;
    int gap = 0;
    if (useFutilityPruning && nodeExtension == 0 && !inCheck && !recognized && depth < 4 * ONE_PLY &&
        alpha >= -(MATE_BAND - 1) && alpha <= MATE_BAND - 1) {
        const int material = b.materialForSideToMove();
        const int materialGap = alpha - material;
        if (materialGap >= 900) nodeExtension = -ONE_PLY;
        const int effective = depth + nodeExtension;
        if (effective < 2 * ONE_PLY) {
            gap = materialGap - 300;
            if (gap >= 0) {
                pruning = true;
                bestScore = material + 300;
            }
        } else if (effective < 3 * ONE_PLY) {
            gap = materialGap - 500;
            if (gap >= 0) {
                pruning = true;
                bestScore = material + 500;
            }
        } else {
            gap = materialGap - 900;
        }
    }

    Bound bound = UPPER_BOUND;
    Move bestMove;
    bool firstMove = true;
    int legalMoves = 0;
    u64 lineOpening = 0;
    bool lineOpeningKnown = false;
    u64 ownKingLines = 0;
    bool ownKingLinesKnown = false;
    const bool childrenSearch = depth + std::min(nodeExtension, 0) >= 2 * ONE_PLY;
    SlotsAhead slotsAhead;
    for (Move m = picker.nextMove(); !m.isNull(); m = picker.nextMove()) {
        // Dropped by the futility test below unless it gives check. One sure
        // to give none is counted as that test counts it, and one sure to be
        // illegal passed over, without making it.
        const bool futile = pruning && !m.isPromotion() && gap >= pieceValue[m.capturedPiece()];
        if (futile) {
            if (!lineOpeningKnown) {
                lineOpening = lineOpeningSquares(b);
                lineOpeningKnown = true;
            }
            const Unmade known = outcomeWithoutMaking(b, m, lineOpening);
            if (known == Unmade::ILLEGAL) continue;
            if (known == Unmade::QUIET) {
                ++legalMoves;
                if (recapturesEqual(b.gameHistory[b.historyLength - 1].move, m)) ++exchangeExtensions;
                ++futilityPrunes;
                continue;
            }
        }
        // A child sure to search starts with its table slots: start loading
        // them before the move is made, when the key is known from the move,
        // and those of the next ordered moves too.
        bool slotsLoading = false;
        if (childrenSearch) {
            slotsLoading = slotsAhead.loading(picker, m);
            if (!futile && !slotsLoading) slotsLoading = prefetchChildSlots(b, m);
            if (!pruning) slotsAhead.advance(b, picker);
        }
        bool fullLegalityTest = false;
        if (!inCheck) {
            if (!ownKingLinesKnown) {
                ownKingLines = b.sideToMove == WHITE ? move_making::kingLineSquares<WHITE>(b)
                                                     : move_making::kingLineSquares<BLACK>(b);
                ownKingLinesKnown = true;
            }
            fullLegalityTest = move_making::needsLegalityTest(m, ownKingLines);
        }
        b.makeMove(m);
        if (fullLegalityTest && !b.isPositionLegal()) {
            b.unmakeMove();
            continue;
        }
        ++legalMoves;
        const bool givesCheck = b.inCheck(b.sideToMove);
        int x = 0;
        if (givesCheck) {
            x = ONE_PLY;
            ++checkExtensions;
        }
        if (recapturesEqual(b.gameHistory[b.historyLength - 2].move, m)) {
            x += RECAPTURE_EXTENSION;
            ++exchangeExtensions;
        }
        if (m.isPawnMove()) {
            const int toRow = rowOf(m.to());
            if (toRow == 1 || toRow == 6) x += SEVENTH_RANK_EXTENSION;
            // No pawn of the mover left behind it on its own or the
            // neighbouring files.
            const bool whiteMoved = b.sideToMove == BLACK;
            const u64 behind = whiteMoved ? passedSpanBlack[m.from()] & b.wPawns
                                          : passedSpanWhite[m.from()] & b.bPawns;
            if (!behind) {
                const int opponentSignature = whiteMoved ? pc.blackSignature : pc.whiteSignature;
                x += opponentSignature > 3 ? 3 : 4;
            }
        }
        if (futile && !givesCheck) {
            ++futilityPrunes;
            b.unmakeMove();
            continue;
        }
        x += nodeExtension;
        if (ply > EXTENSION_PLY_LIMIT) x = 0;
        x = std::min(x, ONE_PLY);
        if (x > 0 && 2 * iterationDepth < ply) x /= 2;
        if (!useExtensions) x = 0;

        ++nodes;
        const int c = depth + x;
        // A searching child probes its table slots first thing, a quiescent
        // one its pawn-table slot: start the memory load now, unless it was
        // started before make (a second prefetch of the same lines stalls
        // like a load). Loading slots that no child reads costs more than it
        // saves.
        if (c >= 2 * ONE_PLY) {
            if (!slotsLoading) b.hash->prefetch(b.hashKey);
        } else {
            b.pawnHash->prefetch(b.pawnKey);
        }
        auto searchChild = [&](int childAlpha, int childBeta) {
            return c >= 2 * ONE_PLY ? -search(-childBeta, -childAlpha, c - ONE_PLY, ply + 1, false, givesCheck)
                                    : -quiesce(ply + 1, -childBeta, -childAlpha);
        };
        int s;
        if (firstMove) {
            s = searchChild(alpha, beta);
        } else {
            s = searchChild(alpha, alpha + 1);
            if (!stop && s > alpha && s < beta) s = searchChild(alpha, beta);
        }
        b.unmakeMove();
        if (stop) return beta;

        if (s > bestScore) {
            firstMove = false;
            bestScore = s;
            bestMove = m;
            if (s > alpha) {
                if (s >= beta) {
                    bound = LOWER_BOUND;
                    ++betaCutoffs;
                    if (legalMoves == 1) ++firstMoveCutoffs;
                    break;
                }
                bound = EXACT;
                alpha = s;
                // The line of the move that raised alpha, not of the last
                // move searched.
                updatePV(ply, m, PV_SEARCHED);
            }
        }
    }

    if (stop) return beta;
    if (legalMoves == 0) {
        resetPV(ply);
        return inCheck ? ply - MATE_SCORE : 0;
    }
    if (bound == LOWER_BOUND) {
        updateHistory(b.historyTable, bestMove, depth * depth / 256);
        b.plyLists[ply].updateKillers(bestMove);
        store(bound, std::min(bestScore, MATE_BAND), bestMove);
    } else if (bound == UPPER_BOUND) {
        store(bound, std::max(bestScore, -MATE_BAND), Move());
    } else {
        updateHistory(b.historyTable, bestMove, depth * depth / 256);
        int stored = bestScore;
        if (bestScore < -MATE_BAND)
            stored = bestScore - ply;
        else if (bestScore > MATE_BAND)
            stored = bestScore + ply;
        store(bound, stored, bestMove);
    }
    return bestScore;
}
