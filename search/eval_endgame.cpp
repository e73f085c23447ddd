// The evaluator of the endgame phase: recognizer bounds, rook against minor
// piece, the race of unstoppable passed pawns, drawish material.
#include "position/board.h"
#include "position/hash.h"
#include "position/tables.h"
#include "search/eval.h"
#include "search/eval_internal.h"
#include "search/recognizers.h"

using namespace evalbits;

namespace {

// Bounds start beyond any reachable score, so the clamps at the end change nothing unless a
// recognizer narrowed them.
constexpr int BOUND_INFINITY = 100000;

// A side's only men besides pawns are exactly one piece of `type`.
bool onlyPieceIs(const i32* count, int base, int type) {
    // Only the types from KNIGHT through QUEEN are compared, so the side may hold any number of
    // pawns; `base` is 0 for white's counts and 7 for black's.
    for (int t = KNIGHT; t <= QUEEN; ++t)
        if (count[base + t] != (t == type ? 1 : 0)) return false;
    return true;
}

// For a side whose bishops all share one square colour: true when light.
// Sets `mixed` when it has bishops on both colours.
bool bishopsOnLight(u64 bishops, bool& mixed) {
    // An empty bishop set gives false for both colours, so it returns not-light with `mixed` left
    // false.
    const bool light = (bishops & lightSquares) != 0;
    const bool dark = (bishops & ~lightSquares) != 0;
    mixed = light && dark;
    return light;
}

}  // namespace

// Recognizers are tried only when each side has at most four men. An exact verdict is returned as
// is, and a bound that already fails the window returns at once. Otherwise the bound is kept and
// clamps both the lazy and the full result.
int Eval::evaluateEndgame(Board& board, int alpha, int beta) {
    const PieceCounters& pc = board.pieceCounters;
    const bool whiteToMove = board.sideToMove == WHITE;
    int lower = -BOUND_INFINITY;
    int upper = BOUND_INFINITY;

    if (pc.whiteTotal <= 4 && pc.blackTotal <= 4) {
        RecogTable::Recognizer* recognizer =
            getRecogTable().lookup(pc.whiteSignature, pc.blackSignature);
        if (recognizer != nullptr) {
            switch (recognizer->recognize(board)) {
                case RECOG_EXACT:
                    return recognizer->score;
                case RECOG_LOWER_BOUND:
                    lower = recognizer->score;
                    if (lower >= beta) return lower;
                    break;
                case RECOG_UPPER_BOUND:
                    upper = recognizer->score;
                    if (upper <= alpha) return upper;
                    break;
                default:
                    break;
            }
        }
    }

    // The score is built from white's view, starting from the material balance, and turned to the
    // mover's view only when it is compared or returned.
    int s = pc.materialBalance;

    const int combined = pc.whiteSignature | pc.blackSignature;
    // The signature test only screens positions; the piece counts then give 80 to the side whose
    // lone piece is a rook against a lone knight or bishop.
    if (combined == 11 || combined == 13) {
        const i32* count = pc.pieceCount;
        if (onlyPieceIs(count, 0, ROOK) &&
            (onlyPieceIs(count, 7, KNIGHT) || onlyPieceIs(count, 7, BISHOP)))
            s += 80;
        else if (onlyPieceIs(count, 7, ROOK) &&
                 (onlyPieceIs(count, 0, KNIGHT) || onlyPieceIs(count, 0, BISHOP)))
            s -= 80;
    }

    const PawnHashEntry* entry = pawnEntry(board, 3, pawnTableP3);
    s += entry->score + passedPawnRace(board, *entry);

    if (board.wBishops | board.bBishops) s += evaluateBishops(board, bishopTableB2);

    const bool drawish = isDrawishMaterial(board);

    // A side 400 or more ahead gives back 75 while the other side still has a queen.
    if (s >= 400 && board.bQueens) s -= 75;
    else if (s <= -400 && board.wQueens) s += 75;

    // The lazy test uses the clamped partial score. It is skipped for drawish material because the
    // later divide by 16 can pull the score far from v. For example, with alpha 100 and v 10, 100
    // >= 98 exits.
    int v = whiteToMove ? s : -s;
    if (v > upper) v = upper;
    if (v < lower) v = lower;
    if (!drawish && (alpha >= v + LAZY_EXIT_MARGIN || beta <= v - LAZY_EXIT_MARGIN)) {
        ++lazyExits;
        return v;
    }

    if (board.wKnights | board.bKnights) s += evaluateKnights(board, knightTableN2, *entry, 3);
    if (board.wRooks | board.bRooks) s += evaluateRooks(board, rookTableR3, *entry);
    s += kingSquareTableDiff(board, kingTableK3);

    // Integer division truncates toward zero, so 320 becomes 20 and -20 becomes -1.
    if (drawish) s /= 16;

    v = whiteToMove ? s : -s;
    if (v < lower) return lower;
    if (v > upper) return upper;
    return v;
}

bool Eval::isDrawishMaterial(const Board& board) const {
    const PieceCounters& pc = board.pieceCounters;
    const i32* count = pc.pieceCount;

    // Wrong rook pawn: the bishop cannot cover the promotion corner. Bishops on
    // both colours cover every corner, so the rule does not apply to them.
    if (pc.whiteSignature == 5 && count[PAWN] == 1 && pc.materialBalance > 0) {
        const int pawn = lowestSquare(board.wPawns);
        const int file = fileOf(pawn);
        bool mixed = false;
        const bool light = bishopsOnLight(board.wBishops, mixed);
        if (!mixed && file == 0 && !light) return true;  // a8 is light
        if (!mixed && file == 7 && light) return true;   // h8 is dark
    }
    if (pc.blackSignature == 5 && count[7 + PAWN] == 1 && pc.materialBalance < 0) {
        const int pawn = lowestSquare(board.bPawns);
        const int file = fileOf(pawn);
        bool mixed = false;
        const bool light = bishopsOnLight(board.bBishops, mixed);
        if (!mixed && file == 0 && light) return true;   // a1 is dark
        if (!mixed && file == 7 && !light) return true;  // h1 is light
    }

    // With no pawns, a gap of at most 325 counts as drawish, apart from the two five-man
    // exceptions below.
    if (board.wPawns | board.bPawns) return false;
    const int balance = pc.materialBalance;
    if (balance > 325 || balance < -325) return false;
    if (pc.whiteTotal + pc.blackTotal == 5) {
        const int w = pc.whiteSignature;
        const int b = pc.blackSignature;
        if ((w == 16 && b <= 6) || (b == 16 && w <= 6)) return false;
        if ((count[BISHOP] == 2 && b == 2) || (count[7 + BISHOP] == 2 && w == 2)) return false;
    }
    return true;
}

// A side's passers race only when the defender's signature is at most 1. The value 100 marks a
// side with no pawn that outruns the king.
int Eval::passedPawnRace(const Board& board, const PawnHashEntry& entry) const {
    if (entry.whitePassedFiles == 0 && entry.blackPassedFiles == 0) return 0;
    const PieceCounters& pc = board.pieceCounters;
    if (pc.whiteSignature > 1 && pc.blackSignature > 1) return 0;

    const u64 occupied = board.wPieces | board.bPieces;
    const bool whiteToMove = board.sideToMove == WHITE;
    int whitePlies = 100;
    int blackPlies = 100;

    if (pc.blackSignature <= 1) {
        for (int file = 0; file < 8; ++file) {
            if (!(entry.whitePassedFiles & (1u << file))) continue;
            const u64 pawns = board.wPawns & fileMask[file];
            if (pawns == 0) continue;  // a stale entry must not send us scanning an empty file
            // With a8 = 0, the lowest white pawn on the file is its most advanced one, and
            // `promotion` is that file's rank-8 square.
            const int pawn = lowestSquare(pawns);
            const int promotion = file;
            if ((between[pawn][promotion] | bitMask[promotion]) & occupied) continue;
            // r is the number of steps to promote and k is the defending king's distance to the
            // queening square. With the pawn's side to move, r < k wins in 2r - 1 plies. Otherwise
            // the king moves first, so r + 1 < k is needed and the race takes 2r plies. For
            // example, a pawn on e6 with the king three steps from e8 and white to move gives r =
            // 2 and 3 plies.
            const int r = 8 - rankOf(pawn);
            const int k = kingDistance[board.blackKingSquare][promotion];
            if (whiteToMove) {
                if (r < k && 2 * r - 1 < whitePlies) whitePlies = 2 * r - 1;
            } else if (r + 1 < k && 2 * r < whitePlies) {
                whitePlies = 2 * r;
            }
        }
    }
    if (pc.whiteSignature <= 1) {
        for (int file = 0; file < 8; ++file) {
            if (!(entry.blackPassedFiles & (1u << file))) continue;
            const u64 pawns = board.bPawns & fileMask[file];
            if (pawns == 0) continue;
            const int pawn = highestSquare(pawns);
            const int promotion = 56 + file;
            if ((between[pawn][promotion] | bitMask[promotion]) & occupied) continue;
            const int r = rankOf(pawn) - 1;
            const int k = kingDistance[board.whiteKingSquare][promotion];
            if (!whiteToMove) {
                if (r < k && 2 * r - 1 < blackPlies) blackPlies = 2 * r - 1;
            } else if (r + 1 < k && 2 * r < blackPlies) {
                blackPlies = 2 * r;
            }
        }
    }

    // A faster race earns more, five points less per ply.
    auto bonus = [](int plies) { return pieceValue[QUEEN] - 2 * pieceValue[PAWN] - 5 * plies; };
    if (whitePlies == 100 && blackPlies == 100) return 0;
    if (blackPlies == 100) return bonus(whitePlies);
    if (whitePlies == 100) return -bonus(blackPlies);
    // When both sides promote, the race counts only if one side is more than two plies quicker.
    // For example, 3 against 7 pays white, while 3 against 5 scores 0.
    if (blackPlies > whitePlies + 2) return bonus(whitePlies);
    if (whitePlies > blackPlies + 2) return -bonus(blackPlies);
    return 0;
}
