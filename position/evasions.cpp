// Check evasions (legal by construction) and the test whether a stored move
// (hash move, killer) can be played in the current position, each written
// once for `Us`, the side to move.
#include "position/board.h"

namespace {

// Whether a slider of the given sets attacks `target` along a ray walk over
// `occupancy`. Used only for the rare en-passant evasions, where the occupancy
// differs from the Board's.
bool sliderAttacks(int target, u64 occupancy, u64 straight, u64 diagonal) {
    static const int fileSteps[8] = {1, -1, 0, 0, 1, 1, -1, -1};
    static const int rowSteps[8] = {0, 0, 1, -1, 1, -1, 1, -1};
    for (int d = 0; d < 8; ++d) {
        u64 attackers = d < 4 ? straight : diagonal;
        int f = fileOf(target) + fileSteps[d], r = rowOf(target) + rowSteps[d];
        while (f >= 0 && f < 8 && r >= 0 && r < 8) {
            u64 b = bitMask[r * 8 + f];
            if (attackers & b) return true;
            if (occupancy & b) break;
            f += fileSteps[d];
            r += rowSteps[d];
        }
    }
    return false;
}

// The pin of Us's man on `square` to Us's king: the line's code, 0 when not
// pinned. The line's attack set runs both ways from the square and stops at
// the first piece each way, so holding both the king and a slider of the
// other side that moves along the line means the slider stands behind with
// nothing between.
template <int Colour>
int pinnedToOwnKing(const Board& b, int square) {
    using Us = Side<Colour>;
    using Them = Side<Us::other>;
    const int kingSquare = Us::kingSquare(b);
    const int line = direction[square][kingSquare];
    const u64 attacks = b.lineAttacks(square, line);
    if (!(attacks & bitMask[kingSquare])) return 0;
    return (attacks & Them::slidersAlong(b, line)) ? line : 0;
}

// Whether Us's en-passant capture from `from` leaves its king attacked: only
// composed positions can hold a slider behind the captured pawn, which the
// pawn's pin test does not see, so the whole king is tested again.
template <int Colour>
bool enPassantExposesKing(const Board& b, int from) {
    using Us = Side<Colour>;
    using Them = Side<Us::other>;
    const int king = Us::kingSquare(b);
    const int capturedSquare = b.epSquare - Us::forward;
    const u64 occupancy =
        ((b.wPieces | b.bPieces) ^ bitMask[from] ^ bitMask[capturedSquare]) | bitMask[b.epSquare];
    if (sliderAttacks(king, occupancy, Them::straightSliders(b), Them::diagonalSliders(b))) return true;
    const u64 pawns = Them::pawns(b) & ~bitMask[capturedSquare];
    if (Them::pawnAttackersOf(king) & pawns) return true;
    if (knightAttacks[king] & Them::knights(b)) return true;
    return (kingAttacks[king] & Them::king(b)) != 0;
}

// The moves of Us's men on `candidates` to `target`, which captures the
// checker or stands between it and the king; pinned men are passed over.
// White's men come highest square first, black's lowest first.
template <int Colour>
void addEvasionCandidates(const Board& b, PlyMoveList& list, u64 candidates, int target, bool isCapture,
                          int checkerType) {
    using Us = Side<Colour>;
    constexpr Scan order = Us::white ? Scan::Down : Scan::Up;
    const bool lastRank = Us::relativeRank(target) == 8;
    while (candidates) {
        const int from = popSquare<order>(candidates);
        if (pinnedToOwnKing<Colour>(b, from)) continue;
        const int piece = Us::pieceAt(b, from);
        if (piece != PAWN) {
            list.addMove(isCapture ? Move::make(from, target, piece, checkerType, MOVE_CAPTURE)
                                   : Move::make(from, target, piece));
            continue;
        }
        Move m;
        if (isCapture) {
            m = Move::make(from, target, PAWN, checkerType, MOVE_PAWN | MOVE_CAPTURE);
        } else if (fileOf(from) != fileOf(target)) {
            if (enPassantExposesKing<Colour>(b, from)) continue;
            m = Move::make(from, target, PAWN, PAWN, MOVE_PAWN | MOVE_EN_PASSANT);
        } else if (from - target == 16 || target - from == 16) {
            m = Move::make(from, target, PAWN, 0, MOVE_PAWN | MOVE_DOUBLE_PUSH);
        } else {
            m = Move::make(from, target, PAWN, 0, MOVE_PAWN);
        }
        if (lastRank) {
            m.setFlags(m.flags() | MOVE_PROMOTION);
            list.addPromotions(m);
        } else {
            list.addMove(m);
        }
    }
}

// Us's men that can move onto the empty square `target`: knights, sliders
// with a line to it, a pawn pushing there (one step, or two from its home
// rank over an empty square), and the pawns that take en passant there.
template <int Colour>
u64 interposers(const Board& b, int target) {
    using Us = Side<Colour>;
    const u64 pawns = Us::pawns(b);
    u64 candidates = (knightAttacks[target] & Us::knights(b)) | (b.rookAttacks(target) & Us::straightSliders(b)) |
                     (b.bishopAttacks(target) & Us::diagonalSliders(b));
    if (Us::relativeRank(target) > 2) {
        const int oneBack = target - Us::forward;
        if (pawns & bitMask[oneBack])
            candidates |= bitMask[oneBack];
        else if ((b.emptySquares & bitMask[oneBack]) && Us::relativeRank(target) == 4 &&
                 (pawns & bitMask[oneBack - Us::forward]))
            candidates |= bitMask[oneBack - Us::forward];
    }
    if (b.epSquare != 0 && target == b.epSquare) candidates |= Us::pawnAttackersOf(b.epSquare) & pawns;
    return candidates;
}

// King moves to safe squares first (white's highest target first, black's
// lowest); against a single check then, target by target from the checker
// through the squares towards the king (white's lowest first, black's
// highest), the men that capture or block; last the en-passant captures of a
// checking pawn that has just made its double step.
template <int Colour>
void generateEvasionsFor(Board& b, PlyMoveList& list) {
    using Us = Side<Colour>;
    using Them = Side<Us::other>;
    constexpr Scan ownOrder = Us::white ? Scan::Down : Scan::Up;
    constexpr Scan targetOrder = Us::white ? Scan::Up : Scan::Down;
    if (!Us::king(b)) return;
    const int king = Us::kingSquare(b);

    const u64 checkers = b.attackersOf(king, Us::other);
    const int checkerCount = bitCount(checkers);

    // Lines through the king of checking sliders: the king standing on them
    // hides from the attack test that the checker reaches the squares behind.
    int lines[2] = {0, 0};
    int lineCheckers[2] = {-1, -1};
    {
        u64 rest = checkers;
        for (int i = 0; i < 2 && rest; ++i) {
            const int c = popSquare<ownOrder>(rest);
            lines[i] = (Them::pawns(b) & bitMask[c]) ? 0 : direction[c][king];
            lineCheckers[i] = c;
        }
    }

    u64 kingTargets = kingAttacks[king] & ~Us::pieces(b) & ~Them::king(b);
    while (kingTargets) {
        const int to = popSquare<ownOrder>(kingTargets);
        // Capturing a checker is exempt from its own line only: two checkers
        // can share one line through the king (a discovered check from behind
        // a slider that checks from the other side), and then the far one
        // still reaches the near one's square.
        const int line = direction[to][king];
        if ((line == lines[0] && to != lineCheckers[0]) || (line == lines[1] && to != lineCheckers[1]))
            continue;
        if (b.attackedBy<Us::other>(to)) continue;
        const int captured = Them::pieceAt(b, to);
        list.addMove(captured ? Move::make(king, to, KING, captured, MOVE_CAPTURE) : Move::make(king, to, KING));
    }
    if (checkerCount != 1) return;

    const int checker = lowestSquare(checkers);
    const int checkerType = Them::pieceAt(b, checker);
    if (checkerType < PAWN || checkerType > QUEEN) return;

    u64 targets = bitMask[checker];
    if (checkerType != PAWN) targets |= between[checker][king];
    while (targets) {
        const int t = popSquare<targetOrder>(targets);
        if (t == checker)
            addEvasionCandidates<Colour>(b, list, b.attackersOf(checker, Us::colour) & ~Us::king(b), t, true,
                                         checkerType);
        else
            addEvasionCandidates<Colour>(b, list, interposers<Colour>(b, t), t, false, checkerType);
    }

    // En passant against the pawn that has just made a double step and checks.
    if (checkerType == PAWN && b.epSquare != 0 && b.epSquare == checker + Us::forward) {
        u64 capturers = Us::pawnAttackersOf(b.epSquare) & Us::pawns(b);
        while (capturers) {
            const int from = popSquare<targetOrder>(capturers);
            if (pinnedToOwnKing<Colour>(b, from)) continue;
            if (enPassantExposesKing<Colour>(b, from)) continue;
            list.addMove(Move::make(from, b.epSquare, PAWN, PAWN, MOVE_PAWN | MOVE_EN_PASSANT));
        }
    }
}

// Line and path of a stored piece move: a knight or king move needs nothing
// more, a slider a line of its kind with nothing in between.
bool sliderPathClear(const Board& b, const Move& move) {
    const int from = move.from(), to = move.to();
    const int line = direction[from][to];
    switch (move.piece()) {
        case KNIGHT:
        case KING: return true;
        case BISHOP: if (line != LINE_DIAG7 && line != LINE_DIAG9) return false; break;
        case ROOK: if (line != LINE_ROW && line != LINE_FILE) return false; break;
        case QUEEN: if (line == LINE_NONE) return false; break;
        default: return false;
    }
    return (between[from][to] & (b.wPieces | b.bPieces)) == 0;
}

// Whether a stored move, generated in some position, can be played by Us
// here (apart from leaving its own king attacked): its man still on the
// from-square, the to-square holding the stored victim or nothing, and what
// else can have changed since (castling's conditions, the path, the passed
// square, the en-passant square).
template <int Colour>
int isPseudoLegalFor(Board& b, const Move& move) {
    using Us = Side<Colour>;
    using Them = Side<Us::other>;
    const int from = move.from(), to = move.to();
    if (from > 63 || to > 63) return 0;
    const int piece = move.piece();
    if (piece >= PAWN && piece <= QUEEN) {
        if (!(Us::board(b, piece) & bitMask[from])) return 0;
    } else if (piece != KING || from != Us::kingSquare(b) || !Us::king(b)) {
        return 0;
    }
    b.emptySquares = ~(b.wPieces | b.bPieces);
    if (move.isCapture()) {
        // A king is never captured: no generator emits that.
        const int captured = move.capturedPiece();
        if (Them::pieceAt(b, to) != captured || captured == KING || captured == NO_PIECE) return 0;
    } else if (!(b.emptySquares & bitMask[to])) {
        return 0;
    }
    if (move.isCastling()) {
        if (to == Castling<Colour, true>::kingTo) return b.castlingAllowed<Colour, true>();
        if (to == Castling<Colour, false>::kingTo) return b.castlingAllowed<Colour, false>();
        return 0;
    }
    if (move.isPawnMove()) {
        if (move.isDoublePush()) return (b.emptySquares & bitMask[from + Us::forward]) ? 1 : 0;
        if (move.isEnPassant())
            return (b.epSquare != 0 && to == b.epSquare && (Them::pawns(b) & bitMask[to - Us::forward])) ? 1 : 0;
        return 1;
    }
    return sliderPathClear(b, move) ? 1 : 0;
}

}  // namespace

void Board::generateEvasions(int ply) {
    PlyMoveList& list = plyLists[ply];
    list.count = 0;
    currentList = &list;
    emptySquares = ~(wPieces | bPieces);
    if (sideToMove == WHITE)
        generateEvasionsFor<WHITE>(*this, list);
    else
        generateEvasionsFor<BLACK>(*this, list);
}

int Board::isPseudoLegalWhite(const Move& move) { return isPseudoLegalFor<WHITE>(*this, move); }
int Board::isPseudoLegalBlack(const Move& move) { return isPseudoLegalFor<BLACK>(*this, move); }
