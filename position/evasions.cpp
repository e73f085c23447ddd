// Check evasions (legal by construction) and the test whether a stored move
// (hash move, killer) can be played in the current position.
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

}  // namespace

// Line code of the pin of the piece on `square` to `kingSquare` by a slider
// of the given sets, 0 when not pinned. The line's attack set runs both ways
// from the square and stops at the first piece each way, so holding both the
// king and an enemy slider means the slider stands behind with nothing between.
static int pinLine(const Board& b, int square, int kingSquare, u64 straight, u64 diagonal) {
    int line = direction[square][kingSquare];
    u64 attacks;
    switch (line) {
        case LINE_ROW:
            attacks = rankAttacks[square][rankIndex(b.wPieces | b.bPieces, square)];
            break;
        case LINE_FILE:
            attacks = fileAttacks[square][fileIndex(b.wPiec90C | b.bPiec90C, square)];
            break;
        case LINE_DIAG7:
            attacks = diagAttacks45AC[square][diagonal45ACIndex(b.wPiec45AC | b.bPiec45AC, square)];
            break;
        case LINE_DIAG9:
            attacks = diagAttacks45C[square][diagonal45CIndex(b.wPiec45C | b.bPiec45C, square)];
            break;
        default:
            return 0;
    }
    if (!(attacks & bitMask[kingSquare])) return 0;
    u64 sliders = line <= LINE_FILE ? straight : diagonal;
    return (attacks & sliders) ? line : 0;
}

int Board::isPinnedToBlackKing(int square) const {
    return pinLine(*this, square, blackKingSquare, wRooks | wQueens, wBishops | wQueens);
}

int Board::isPinnedByBlackSlider(int square, int kingSquare) const {
    return pinLine(*this, square, kingSquare, bRooks | bQueens, bBishops | bQueens);
}

bool Board::enPassantExposesKing(int from) const {
    // Only composed positions can hold a slider behind the captured pawn; the
    // pawn test alone does not see it, so the whole king is tested again.
    const bool white = sideToMove == WHITE;
    const int king = white ? whiteKingSquare : blackKingSquare;
    const int capturedSquare = white ? epSquare + 8 : epSquare - 8;
    const u64 occupancy =
        ((wPieces | bPieces) ^ bitMask[from] ^ bitMask[capturedSquare]) | bitMask[epSquare];
    const u64 straight = white ? (bRooks | bQueens) : (wRooks | wQueens);
    const u64 diagonal = white ? (bBishops | bQueens) : (wBishops | wQueens);
    if (sliderAttacks(king, occupancy, straight, diagonal)) return true;
    // Black pawns attack a square from its white-pawn attack set, and the
    // other way round.
    const u64 pawns = (white ? bPawns : wPawns) & ~bitMask[capturedSquare];
    if ((white ? whitePawnAttacks[king] : blackPawnAttacks[king]) & pawns) return true;
    if (knightAttacks[king] & (white ? bKnights : wKnights)) return true;
    return (kingAttacks[king] & (white ? bKing : wKing)) != 0;
}

void Board::addEvasionCandidates(u64 candidates, int target, bool isCapture, int checkerType) {
    PlyMoveList& list = *currentList;
    const bool white = sideToMove == WHITE;
    const int king = white ? whiteKingSquare : blackKingSquare;
    const u64 straight = white ? (bRooks | bQueens) : (wRooks | wQueens);
    const u64 diagonal = white ? (bBishops | bQueens) : (wBishops | wQueens);
    const bool lastRank = white ? rowOf(target) == 0 : rowOf(target) == 7;
    while (candidates) {
        int from = white ? highestSquare(candidates) : lowestSquare(candidates);
        candidates ^= bitMask[from];
        if (pinLine(*this, from, king, straight, diagonal)) continue;
        int piece = white ? whitePieceAt(from) : blackPieceAt(from);
        if (piece != PAWN) {
            list.addMove(isCapture ? Move::make(from, target, piece, checkerType, MOVE_CAPTURE)
                                   : Move::make(from, target, piece));
            continue;
        }
        Move m;
        if (isCapture) {
            m = Move::make(from, target, PAWN, checkerType, MOVE_PAWN | MOVE_CAPTURE);
        } else if (fileOf(from) != fileOf(target)) {
            if (enPassantExposesKing(from)) continue;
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

void Board::generateEvasions(int ply) {
    PlyMoveList& list = plyLists[ply];
    list.count = 0;
    currentList = &list;
    emptySquares = ~(wPieces | bPieces);

    const bool white = sideToMove == WHITE;
    const int them = white ? BLACK : WHITE;
    const int king = white ? whiteKingSquare : blackKingSquare;
    const u64 ownPieces = white ? wPieces : bPieces;
    const u64 enemyPawns = white ? bPawns : wPawns;
    const u64 enemyKing = white ? bKing : wKing;
    if (!(white ? wKing : bKing)) return;

    const u64 checkers = attackersOf(king, them);
    const int checkerCount = bitCount(checkers);

    // Lines through the king of checking sliders: the king standing on them
    // hides from the attack test that the checker reaches the squares behind.
    int lines[2] = {0, 0};
    int lineCheckers[2] = {-1, -1};
    {
        u64 rest = checkers;
        for (int i = 0; i < 2 && rest; ++i) {
            int c = white ? highestSquare(rest) : lowestSquare(rest);
            rest ^= bitMask[c];
            lines[i] = (enemyPawns & bitMask[c]) ? 0 : direction[c][king];
            lineCheckers[i] = c;
        }
    }

    u64 kingTargets = kingAttacks[king] & ~ownPieces & ~enemyKing;
    while (kingTargets) {
        int to = white ? highestSquare(kingTargets) : lowestSquare(kingTargets);
        kingTargets ^= bitMask[to];
        // Capturing a checker is exempt from its own line only: two checkers
        // can share one line through the king (a discovered check from behind
        // a slider that checks from the other side), and then the far one
        // still reaches the near one's square.
        int line = direction[to][king];
        if ((line == lines[0] && to != lineCheckers[0]) || (line == lines[1] && to != lineCheckers[1]))
            continue;
        if (isAttacked(to, them)) continue;
        int captured = white ? blackPieceAt(to) : whitePieceAt(to);
        list.addMove(captured ? Move::make(king, to, KING, captured, MOVE_CAPTURE)
                              : Move::make(king, to, KING));
    }
    if (checkerCount != 1) return;

    const int checker = lowestSquare(checkers);
    const int checkerType = white ? blackPieceAt(checker) : whitePieceAt(checker);
    if (checkerType < PAWN || checkerType > QUEEN) return;

    const u64 ownPawns = white ? wPawns : bPawns;
    const u64 ownKnights = white ? wKnights : bKnights;
    const u64 ownStraight = white ? (wRooks | wQueens) : (bRooks | bQueens);
    const u64 ownDiagonal = white ? (wBishops | wQueens) : (bBishops | bQueens);
    const u64 ownKing = white ? wKing : bKing;

    u64 targets = bitMask[checker];
    if (checkerType != PAWN) targets |= between[checker][king];
    while (targets) {
        int t = white ? lowestSquare(targets) : highestSquare(targets);
        targets ^= bitMask[t];
        if (t == checker) {
            addEvasionCandidates(attackersOf(checker, sideToMove) & ~ownKing, t, true, checkerType);
            continue;
        }
        u64 candidates = (knightAttacks[t] & ownKnights) | (rookAttacks(t) & ownStraight) |
                         (bishopAttacks(t) & ownDiagonal);
        if (white) {
            if (rowOf(t) < 6) {
                if (ownPawns & bitMask[t + 8]) candidates |= bitMask[t + 8];
                else if ((emptySquares & bitMask[t + 8]) && rowOf(t) == 4 && (ownPawns & bitMask[t + 16]))
                    candidates |= bitMask[t + 16];
            }
            if (epSquare != 0 && t == epSquare) candidates |= blackPawnAttacks[epSquare] & ownPawns;
        } else {
            if (rowOf(t) > 1) {
                if (ownPawns & bitMask[t - 8]) candidates |= bitMask[t - 8];
                else if ((emptySquares & bitMask[t - 8]) && rowOf(t) == 3 && (ownPawns & bitMask[t - 16]))
                    candidates |= bitMask[t - 16];
            }
            if (epSquare != 0 && t == epSquare) candidates |= whitePawnAttacks[epSquare] & ownPawns;
        }
        addEvasionCandidates(candidates, t, false, checkerType);
    }

    // En passant against the pawn that has just made a double step and checks.
    if (checkerType == PAWN && epSquare != 0 && epSquare == (white ? checker - 8 : checker + 8)) {
        u64 capturers = (white ? blackPawnAttacks[epSquare] : whitePawnAttacks[epSquare]) & ownPawns;
        while (capturers) {
            int from = white ? lowestSquare(capturers) : highestSquare(capturers);
            capturers ^= bitMask[from];
            if (white ? isPinnedToWhiteKing(from) : isPinnedToBlackKing(from)) continue;
            if (enPassantExposesKing(from)) continue;
            list.addMove(Move::make(from, epSquare, PAWN, PAWN, MOVE_PAWN | MOVE_EN_PASSANT));
        }
    }
}

// ---- Stored moves ----

int Board::isPseudoLegalWhite(const Move& move) {
    using namespace sq;
    const int from = move.from(), to = move.to();
    if (from > 63 || to > 63) return 0;
    const u64 fromBit = bitMask[from];
    switch (move.piece()) {
        case PAWN: if (!(wPawns & fromBit)) return 0; break;
        case KNIGHT: if (!(wKnights & fromBit)) return 0; break;
        case BISHOP: if (!(wBishops & fromBit)) return 0; break;
        case ROOK: if (!(wRooks & fromBit)) return 0; break;
        case QUEEN: if (!(wQueens & fromBit)) return 0; break;
        case KING: if (from != whiteKingSquare || !wKing) return 0; break;
        default: return 0;
    }
    emptySquares = ~(wPieces | bPieces);
    const u64 toBit = bitMask[to];
    if (move.isCapture()) {
        // A king is never captured: no generator emits that.
        if (blackPieceAt(to) != move.capturedPiece() || move.capturedPiece() == KING ||
            move.capturedPiece() == NO_PIECE)
            return 0;
    } else if (!(emptySquares & toBit)) {
        return 0;
    }
    if (move.isCastling()) {
        if (from != E1) return 0;
        if (to == G1)
            return (castlingRights & CASTLE_WK) && (wRooks & bitMask[H1]) &&
                   (emptySquares & whiteKingSidePath) == whiteKingSidePath && !isAttacked(F1, BLACK) &&
                   !isAttacked(G1, BLACK) && !isAttacked(E1, BLACK);
        if (to == C1)
            return (castlingRights & CASTLE_WQ) && (wRooks & bitMask[A1]) &&
                   (emptySquares & whiteQueenSidePath) == whiteQueenSidePath &&
                   !isAttacked(C1, BLACK) && !isAttacked(D1, BLACK) && !isAttacked(E1, BLACK);
        return 0;
    }
    if (move.isPawnMove()) {
        if (move.isDoublePush()) return (emptySquares & bitMask[from - 8]) ? 1 : 0;
        if (move.isEnPassant())
            return (epSquare != 0 && to == epSquare && (bPawns & bitMask[to + 8])) ? 1 : 0;
        return 1;
    }
    return sliderPathClear(move) ? 1 : 0;
}

int Board::isPseudoLegalBlack(const Move& move) {
    using namespace sq;
    const int from = move.from(), to = move.to();
    if (from > 63 || to > 63) return 0;
    const u64 fromBit = bitMask[from];
    switch (move.piece()) {
        case PAWN: if (!(bPawns & fromBit)) return 0; break;
        case KNIGHT: if (!(bKnights & fromBit)) return 0; break;
        case BISHOP: if (!(bBishops & fromBit)) return 0; break;
        case ROOK: if (!(bRooks & fromBit)) return 0; break;
        case QUEEN: if (!(bQueens & fromBit)) return 0; break;
        case KING: if (from != blackKingSquare || !bKing) return 0; break;
        default: return 0;
    }
    emptySquares = ~(wPieces | bPieces);
    const u64 toBit = bitMask[to];
    if (move.isCapture()) {
        if (whitePieceAt(to) != move.capturedPiece() || move.capturedPiece() == KING ||
            move.capturedPiece() == NO_PIECE)
            return 0;
    } else if (!(emptySquares & toBit)) {
        return 0;
    }
    if (move.isCastling()) {
        if (from != E8) return 0;
        if (to == G8)
            return (castlingRights & CASTLE_BK) && (bRooks & bitMask[H8]) &&
                   (emptySquares & blackKingSidePath) == blackKingSidePath && !isAttacked(F8, WHITE) &&
                   !isAttacked(G8, WHITE) && !isAttacked(E8, WHITE);
        if (to == C8)
            return (castlingRights & CASTLE_BQ) && (bRooks & bitMask[A8]) &&
                   (emptySquares & blackQueenSidePath) == blackQueenSidePath &&
                   !isAttacked(C8, WHITE) && !isAttacked(D8, WHITE) && !isAttacked(E8, WHITE);
        return 0;
    }
    if (move.isPawnMove()) {
        if (move.isDoublePush()) return (emptySquares & bitMask[from + 8]) ? 1 : 0;
        if (move.isEnPassant())
            return (epSquare != 0 && to == epSquare && (wPawns & bitMask[to - 8])) ? 1 : 0;
        return 1;
    }
    return sliderPathClear(move) ? 1 : 0;
}

bool Board::sliderPathClear(const Move& move) const {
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
    return (between[from][to] & (wPieces | bPieces)) == 0;
}
