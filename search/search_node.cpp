// The interior node: principal-variation alpha-beta with table cut-offs,
// recognizers, null move with mate-threat detection, fractional extensions and
// extended futility pruning. Search::search takes its steps in order, each
// marked "Step n" below.
#include <algorithm>

#include "base/util.h"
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

// The pawn extensions of the pawn move m, just made by Colour: a pawn
// reaching its seventh rank, and a pawn with no pawn of its side left behind
// it on its own or the neighbouring files (the opponent's passed span of the
// from-square), which counts for less while the opponent still has a bishop,
// rook or queen.
template <int Colour>
int pawnExtensionFor(const Board& b, const Move m) {
    using Us = Side<Colour>;
    using Them = Side<Us::other>;
    int x = 0;
    if (Us::relativeRank(m.to()) == 7) x += SEVENTH_RANK_EXTENSION;
    if (!(Them::passedSpan(m.from()) & Us::pawns(b))) x += Them::signature(b.pieceCounters) > 3 ? 3 : 4;
    return x;
}

int pawnExtension(const Board& b, const Move m) {
    // The side to move is the mover's opponent now.
    return b.sideToMove == BLACK ? pawnExtensionFor<WHITE>(b, m) : pawnExtensionFor<BLACK>(b, m);
}

// The side to move may pass: it has a piece besides its king and pawns, and
// its material balance lies no more than 200 below beta.
template <int Colour>
bool nullMoveAllowedFor(const Board& b, int beta) {
    using Us = Side<Colour>;
    const PieceCounters& pc = b.pieceCounters;
    const int pieces = Us::total(pc) - Us::count(pc, PAWN);
    return Us::balance(pc) >= beta - 200 && pieces >= 2;
}

// The squares from which a move can uncover a line to a king: those between
// either king and a slider of the other side on the king's lines.
u64 lineOpeningSquares(const Board& b) {
    return move_making::exposingSquares<WHITE>(b) | move_making::exposingSquares<BLACK>(b);
}

// What a move of the side to move is sure to do, found without making it:
// nothing known, illegal, or legal and giving no check (a capture too). The
// side to move is not in check and, as in every searched position, neither
// is the other side; so only a line opened through the from-square or the
// moved man itself could attack a king. A king's step is legal exactly when
// its square is not attacked (no slider sees through the king's square
// without checking it) and checks only by uncovering a line. Castling, en
// passant and promotions take the full test.
enum class KnownOutcome { UNKNOWN, ILLEGAL, LEGAL_NO_CHECK };

template <int Colour>
KnownOutcome outcomeWithoutMaking(const Board& b, const Move m, u64 lineOpening) {
    using Us = Side<Colour>;
    using Them = Side<Us::other>;
    const int piece = m.piece();
    const int from = m.from();
    const int to = m.to();
    if (m.isEnPassant() || m.isPromotion() || m.isCastling() || (lineOpening & bitMask[from]))
        return KnownOutcome::UNKNOWN;
    if (piece == KING) return b.attackedBy<Us::other>(to) ? KnownOutcome::ILLEGAL : KnownOutcome::LEGAL_NO_CHECK;
    const int king = Them::kingSquare(b);
    const u64 kingBit = bitMask[king];
    bool checks;
    if (piece == PAWN) {
        checks = (Us::pawnAttacksFrom(to) & kingBit) != 0;
    } else if (piece == KNIGHT) {
        checks = (knightAttacks[to] & kingBit) != 0;
    } else {
        const int line = direction[to][king];
        const bool straight = line == LINE_ROW || line == LINE_FILE;
        const bool reaches = piece == QUEEN ? line != LINE_NONE : piece == ROOK ? straight : line > LINE_FILE;
        const u64 occupiedAfter = ((b.wPieces | b.bPieces) & ~bitMask[from]) | bitMask[to];
        checks = reaches && (between[to][king] & occupiedAfter) == 0;
    }
    return checks ? KnownOutcome::UNKNOWN : KnownOutcome::LEGAL_NO_CHECK;
}

KnownOutcome outcomeWithoutMaking(const Board& b, const Move m, u64 lineOpening) {
    return b.sideToMove == WHITE ? outcomeWithoutMaking<WHITE>(b, m, lineOpening)
                                 : outcomeWithoutMaking<BLACK>(b, m, lineOpening);
}

// Loads the table slots that a child reads first, ahead of its search. A
// table probe waits on memory more than on anything else in the search, and
// loading a child's slots just before its move is made hides only part of
// that wait. So, in a node whose children search: before make, the move's
// child slots start loading when its key is known from the move, and once the
// quiet moves are in order, those of the next SLOTS_AHEAD moves too (one,
// three or four ahead measured about the same); pruning nodes load none ahead
// and none for futile moves, since they drop most of their moves unsearched.
// After make, a searching child whose slots are not loading yet starts them
// (a second prefetch of the same lines stalls like a load), and a quiescent
// child its pawn-table slot. Loading slots that no child reads costs more
// than it saves.
class ChildSlots {
public:
    ChildSlots(bool childrenSearch, bool pruning) : childrenSearch(childrenSearch), pruning(pruning) {}

    // m is the move the picker has just handed out.
    void beforeMake(const Board& b, const MovePicker& picker, const Move m, bool futile) {
        loading = false;
        if (!childrenSearch) return;
        loading = startedAhead(picker, m);
        if (!futile && !loading) loading = start(b, m);
        if (!pruning) startAhead(b, picker);
    }

    void afterMake(const Board& b, int childDepth) const {
        if (childDepth >= 2 * ONE_PLY) {
            if (!loading) b.hash->prefetch(b.hashKey);
        } else {
            b.pawnHash->prefetch(b.pawnKey);
        }
    }

private:
    static constexpr int SLOTS_AHEAD = 2;

    // Starts loading the slots of the child after m, unless m changes the key
    // in a way only make works out; true when it started.
    static bool start(const Board& b, const Move m) {
        const u32 key = b.sideToMove == WHITE ? move_making::keyAfter<WHITE>(b, m)
                                              : move_making::keyAfter<BLACK>(b, m);
        if (key == 0) return false;
        b.hash->prefetch(key);
        return true;
    }

    // Whether the slots of m were started ahead.
    bool startedAhead(const MovePicker& picker, const Move m) const {
        const int place = picker.cursor - 1;
        TAVI_CHECK(picker.orderedEnd() == 0 || picker.list->moves[place].sameWord(m));
        return place >= 0 && place < std::min(startedBelow, picker.orderedEnd()) &&
               move_making::keyKnownBeforeMake(m);
    }

    // Starts the slots of the ordered moves up to SLOTS_AHEAD places after
    // the one just handed out, those not started before.
    void startAhead(const Board& b, const MovePicker& picker) {
        const int end = std::min(picker.cursor + SLOTS_AHEAD, picker.orderedEnd());
        for (int i = std::max(startedBelow, picker.cursor); i < end; ++i) start(b, picker.list->moves[i]);
        startedBelow = std::max(startedBelow, end);
    }

    const bool childrenSearch;  // the node's moves lead to searches, not to quiescence
    const bool pruning;
    int startedBelow = 0;  // the ordered places below it have their slots started
    bool loading = false;  // the current move's child slots are loading
};

}  // namespace

bool Search::noRoomBelow(int ply) const {
    return board->gamePly() >= GAME_RECORD_SIZE - RECORD_RESERVE || ply >= MAX_PLY - 1;
}

bool Search::nullMoveAllowed(int beta, int depth, int& reduction) const {
    const Board& b = *board;
    const bool allowed =
        b.sideToMove == WHITE ? nullMoveAllowedFor<WHITE>(b, beta) : nullMoveAllowedFor<BLACK>(b, beta);
    if (!allowed) return false;
    reduction = depth >= 6 * ONE_PLY ? 3 * ONE_PLY : 2 * ONE_PLY;
    return true;
}

int Search::search(int alpha, int beta, int depth, int ply, bool afterNull, bool inCheck) {
    // Step 1. The time and input check.
    if (timeCheckDue() && checkTime()) {
        stop = true;
        return beta;
    }
    Board& b = *board;
    if (noRoomBelow(ply)) {
        resetPV(ply);
        return eval->evaluate(b, alpha, beta);
    }

    // Step 2. A position seen before in the fifty-move window is a draw.
    if (b.repetitionCount() != 0) {
        resetPV(ply);
        return 0;
    }

    // Step 3. The transposition table: a cut-off, a narrower window, or at
    // least the move to try first.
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

    // Step 4. The endgame recognizers, for few men the table did not have.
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

    // Step 5. The null move: passing still fails high, or the opponent mates
    // after it, which extends the node's moves.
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

    // Step 6. The move picker: in check it starts with the evasions, and a
    // single reply extends.
    MovePicker picker(&b, ply, hashMove, inCheck ? MovePicker::EVASIONS : MovePicker::START);
    if (inCheck) {
        picker.nextMove();
        if (b.plyLists[ply].count == 1) {
            nodeExtension = SINGLE_REPLY_EXTENSION;
            ++singleMoveExtensions;
        }
    }

    // Step 7. Extended futility pruning near the leaves: far below alpha the
    // node searches a ply shallower, and where the material cannot reach
    // alpha by the margin the moves that cannot close the gap are dropped.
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

    // Step 8. The moves.
    Bound bound = UPPER_BOUND;
    Move bestMove;
    bool firstMove = true;
    int legalMoves = 0;
    const Move previous = b.lastMove();
    // Worked out once per node, when a move first needs them.
    u64 lineOpening = 0;
    bool lineOpeningKnown = false;
    u64 ownKingLines = 0;
    bool ownKingLinesKnown = false;
    ChildSlots childSlots(depth + std::min(nodeExtension, 0) >= 2 * ONE_PLY, pruning);
    for (Move m = picker.nextMove(); !m.isNull(); m = picker.nextMove()) {
        // Step 8.1. Make the move, unless what it does is known without
        // making it, and pass over an illegal one. Only a futile move can be
        // dropped unmade: it is known to give no check.
        const bool futile = pruning && !m.isPromotion() && gap >= pieceValue[m.capturedPiece()];
        KnownOutcome known = KnownOutcome::UNKNOWN;
        if (futile) {
            if (!lineOpeningKnown) {
                lineOpening = lineOpeningSquares(b);
                lineOpeningKnown = true;
            }
            known = outcomeWithoutMaking(b, m, lineOpening);
            if (known == KnownOutcome::ILLEGAL) continue;
        }
        const bool made = known == KnownOutcome::UNKNOWN;
        if (made) {
            childSlots.beforeMake(b, picker, m, futile);
            // Evasions are legal as generated.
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
        }
        ++legalMoves;

        // Step 8.2. A move giving check extends by a ply.
        const bool givesCheck = made && b.inCheck(b.sideToMove);
        int x = 0;
        if (givesCheck) {
            x = ONE_PLY;
            ++checkExtensions;
        }
        // Step 8.3. So does, a little, taking back a piece of the same value.
        if (recapturesEqual(previous, m)) {
            x += RECAPTURE_EXTENSION;
            ++exchangeExtensions;
        }
        // Step 8.5. Futility: a move that gives no check and cannot close the
        // gap is dropped. Taken before step 8.4, since a dropped move needs no
        // pawn extension and the extension does not decide what is dropped.
        if (futile && !givesCheck) {
            ++futilityPrunes;
            if (made) b.unmakeMove();
            continue;
        }
        // Step 8.4. Pawn moves towards promotion extend.
        if (m.isPawnMove()) x += pawnExtension(b, m);
        // Step 8.6. The node's extension joins; the whole is capped, halved
        // deep in the tree and dropped deeper still.
        x += nodeExtension;
        if (ply > EXTENSION_PLY_LIMIT) x = 0;
        x = std::min(x, ONE_PLY);
        if (x > 0 && 2 * iterationDepth < ply) x /= 2;
        if (!useExtensions) x = 0;

        // Step 8.7. The child: the full window until a move raises the best
        // score, a null window after that, searched again with the full
        // window when it lands inside.
        ++nodes;
        const int c = depth + x;
        childSlots.afterMake(b, c);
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
        // Step 8.8. Unmake; a stopped search unwinds.
        b.unmakeMove();
        if (stop) return beta;

        // Step 8.9. A new best score: a cut-off, or a new alpha with its line.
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

    // Step 9. Mate or stalemate without a legal move; otherwise the history
    // and killers learn the best move and the table keeps the result.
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
