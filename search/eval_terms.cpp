// Pawn structure and the piece terms. Every term returns white's part minus
// black's; white men are visited from h1 toward a8, black men from a8 toward h1,
// so each side meets its men from its own back rank forward.
#include <array>
#include <cstdint>

#include "position/board.h"
#include "position/hash.h"
#include "position/tables.h"
#include "search/eval.h"
#include "search/eval_internal.h"

using namespace evalbits;

namespace {

// Squares of the rank-7 and rank-2 rows.
constexpr u64 RANK7 = 0x000000000000FF00ull;
constexpr u64 RANK2 = 0x00FF000000000000ull;

inline u64 bit(int square) { return u64(1) << square; }

// The occupancy in the orders the mobility look-ups read, taken once per term.
struct DiagonalOccupancy {
    u64 occ45C, occ45AC;
    explicit DiagonalOccupancy(const Board& board)
        : occ45C(board.wPiec45C | board.bPiec45C), occ45AC(board.wPiec45AC | board.bPiec45AC) {}
    int mobility(int s) const {
        return diagMobility45C[s][diagonal45CIndex(occ45C, s)] + diagMobility45AC[s][diagonal45ACIndex(occ45AC, s)];
    }
};
struct StraightOccupancy {
    u64 occ, occ90;
    explicit StraightOccupancy(const Board& board)
        : occ(board.wPieces | board.bPieces), occ90(board.wPiec90C | board.bPiec90C) {}
    int mobility(int s) const { return rankMobility[s][rankIndex(occ, s)] + fileMobility[s][fileIndex(occ90, s)]; }
};

// A piece within three king steps of the enemy king earns `base - step * d`
// at distance d: one look-up per piece, by [king][square].
using NearKingTable = std::array<std::array<std::int8_t, 64>, 64>;
constexpr NearKingTable nearKingTable(int base, int step) {
    NearKingTable t{};
    for (int king = 0; king < 64; ++king)
        for (int s = 0; s < 64; ++s) {
            const int df = (king & 7) > (s & 7) ? (king & 7) - (s & 7) : (s & 7) - (king & 7);
            const int dr = (king >> 3) > (s >> 3) ? (king >> 3) - (s >> 3) : (s >> 3) - (king >> 3);
            const int d = df > dr ? df : dr;
            t[king][s] = std::int8_t(d <= 3 ? base - step * d : 0);
        }
    return t;
}
constexpr NearKingTable minorNearKing = nearKingTable(24, 6);  // bishops and knights
constexpr NearKingTable rookNearKing = nearKingTable(20, 5);

// One bit per file that holds a man of the set.
inline u32 filesOf(u64 set) {
    set |= set >> 32;
    set |= set >> 16;
    set |= set >> 8;
    return u32(set) & 0xFFu;
}
// Every square of the files whose bits are set.
inline u64 fileSpan(u32 files) {
    u64 set = files;
    set |= set << 8;
    set |= set << 16;
    return set | set << 32;
}
inline u32 neighbourFiles(u32 files) { return ((files << 1) | (files >> 1)) & 0xFFu; }
// The squares beside each man on its row, and those together with its own.
inline u64 beside(u64 set) { return ((set << 1) & notFileA) | ((set >> 1) & notFileH); }
inline u64 besideAndOn(u64 set) { return set | beside(set); }
// Each square and every square above it (towards rank 8), or below it.
inline u64 northFill(u64 set) {
    set |= set >> 8;
    set |= set >> 16;
    return set | set >> 32;
}
inline u64 southFill(u64 set) {
    set |= set << 8;
    set |= set << 16;
    return set | set << 32;
}

}  // namespace

void Eval::evaluatePawnStructure(Board& board, const PawnHashEntry** entry, int kind,
                                 const i32* pawnTable) {
    const u64 wPawns = board.wPawns;
    const u64 bPawns = board.bPawns;
    int t = 0;
    forEachSquare<Scan::Down>(wPawns, [&](int s) { t += pawnTable[s]; });
    forEachSquare<Scan::Up>(bPawns, [&](int s) { t -= pawnTable[s ^ 56]; });

    const u32 whiteFiles = filesOf(wPawns);
    const u32 blackFiles = filesOf(bPawns);
    u32 info = u32(kind) & 3;
    info |= (~whiteFiles & 0xFFu) << 16;
    info |= (~blackFiles & 0xFFu) << 24;

    // Passed: no enemy pawn ahead on the own or a neighbouring file.
    const u64 whitePassers = wPawns & ~southFill(besideAndOn(bPawns) << 8);
    const u64 blackPassers = bPawns & ~northFill(besideAndOn(wPawns) >> 8);
    // Isolated: no own pawn on a neighbouring file.
    const u32 whiteIsolated = whiteFiles & ~neighbourFiles(whiteFiles);
    const u32 blackIsolated = blackFiles & ~neighbourFiles(blackFiles);
    // Backward: neither isolated nor passed, and every own pawn beside it
    // stands further up the board.
    const u64 whiteBackward =
        wPawns & ~northFill(beside(wPawns)) & ~fileSpan(whiteIsolated) & ~whitePassers;
    const u64 blackBackward =
        bPawns & ~southFill(beside(bPawns)) & ~fileSpan(blackIsolated) & ~blackPassers;

    int r = 0;
    r -= 6 * (bitCount(wPawns) - bitsInByte[whiteFiles]);  // doubled: each pawn after a file's first
    r += 6 * (bitCount(bPawns) - bitsInByte[blackFiles]);
    r += bitCount(wPawns & notFileH & (wPawns >> 1));      // a pawn beside it on its right
    r -= bitCount(bPawns & notFileH & (bPawns >> 1));
    forEachSquare<Scan::Down>(whitePassers, [&](int s) { r += passedPawnBonus[rankOf(s) - 1] * kind / 4; });
    forEachSquare<Scan::Up>(blackPassers, [&](int s) { r -= passedPawnBonus[8 - rankOf(s)] * kind / 4; });
    // An isolated pawn costs 9, a file of isolated pawns 25 once.
    auto isolatedCost = [](u64 pawns, int file) { return bitCount(pawns & fileMask[file]) == 1 ? 9 : 25; };
    forEachSquare<Scan::Up>(whiteIsolated, [&](int file) { r -= isolatedCost(wPawns, file); });
    forEachSquare<Scan::Up>(blackIsolated, [&](int file) { r += isolatedCost(bPawns, file); });
    r -= 3 * bitCount(whiteBackward);
    r += 3 * bitCount(blackBackward);

    const u8 whitePassed = u8(filesOf(whitePassers));
    const u8 blackPassed = u8(filesOf(blackPassers));

    // Connected passed pawns far up the board.
    for (int file = 0; file < 7; ++file) {
        const u8 pair = u8(3u << file);
        if ((whitePassed & pair) == pair) {
            const int a = rankOf(lowestSquare(wPawns & fileMask[file]));
            const int b = rankOf(lowestSquare(wPawns & fileMask[file + 1]));
            if (a >= 5 && b >= 5 && a - b <= 1 && b - a <= 1) r += 20 * kind;
        }
        if ((blackPassed & pair) == pair) {
            const int a = rankOf(highestSquare(bPawns & fileMask[file]));
            const int b = rankOf(highestSquare(bPawns & fileMask[file + 1]));
            if (a <= 4 && b <= 4 && a - b <= 1 && b - a <= 1) r -= 20 * kind;
        }
    }

    // Outside passed pawn: the passer farthest from the opponent's other pawns.
    const PieceCounters& pc = board.pieceCounters;
    if (kind >= 2 && (pc.whiteSignature & 1) && (pc.blackSignature & 1)) {
        auto outsideDistance = [](u32 passers, u32 others) {
            if (others == 0 || passers == 0) return 0;
            const int right = highestBit16[passers] - highestBit16[others];
            const int left = lowestBit16[others] - lowestBit16[passers];
            int d = 0;
            if (right >= 2) d = right;
            if (left >= 2 && left > d) d = left;
            return d;
        };
        const int dW = outsideDistance(whitePassed, blackFiles & ~u32(blackPassed));
        const int dB = outsideDistance(blackPassed, whiteFiles & ~u32(whitePassed));
        if (dW > dB) r += (kind - 1) * outsidePassedBonus[dW - dB];
        if (dW < dB) r -= (kind - 1) * outsidePassedBonus[dB - dW];
    }

    if (kind == 0) r = r * 56 / 64;
    else if (kind == 1) r = r * 60 / 64;

    PawnHashEntry made;
    made.lock = board.pawnLock;
    made.info = info;
    made.score = std::int16_t(t + r);
    made.whitePassedFiles = whitePassed;
    made.blackPassedFiles = blackPassed;
    *entry = &board.pawnHash->store(made, board.pawnKey);
}

int Eval::evaluateBishops(const Board& board, const i32* table) const {
    int s = 0;
    const DiagonalOccupancy lines(board);
    const auto& nearBlackKing = minorNearKing[board.blackKingSquare];
    const auto& nearWhiteKing = minorNearKing[board.whiteKingSquare];
    forEachSquare<Scan::Down>(board.wBishops,
                              [&](int sq) { s += table[sq] + nearBlackKing[sq] + lines.mobility(sq); });
    if (board.pieceCounters.pieceCount[BISHOP] >= 2) s += 6;
    forEachSquare<Scan::Up>(board.bBishops,
                            [&](int sq) { s -= table[sq ^ 56] + nearWhiteKing[sq] + lines.mobility(sq); });
    if (board.pieceCounters.pieceCount[7 + BISHOP] >= 2) s -= 6;
    // Trapped behind a pawn that walls off its only diagonal out.
    if ((board.wBishops & bit(sq::A7)) && (board.bPawns & bit(sq::B6))) s -= 103;
    if ((board.wBishops & bit(sq::H7)) && (board.bPawns & bit(sq::G6))) s -= 103;
    if ((board.bBishops & bit(sq::A2)) && (board.wPawns & bit(sq::B3))) s += 103;
    if ((board.bBishops & bit(sq::H2)) && (board.wPawns & bit(sq::G3))) s += 103;
    return s;
}

int Eval::evaluateKnights(const Board& board, const i32* table, const PawnHashEntry& entry,
                          int phase) const {
    int s = 0;
    const auto& nearBlackKing = minorNearKing[board.blackKingSquare];
    const auto& nearWhiteKing = minorNearKing[board.whiteKingSquare];
    forEachSquare<Scan::Down>(board.wKnights, [&](int sq) {
        s += table[sq] + nearBlackKing[sq];
        if (phase != 0 && rankOf(sq) <= 6) {
            const int front = sq - 8;
            const int file = fileOf(sq);
            // The blockaded pawn must be black's passer nearest rank 1 on its file.
            if ((board.bPawns & bit(front)) && (entry.blackPassedFiles & (1u << file)) &&
                (board.bPawns & fileMask[file] & ~((bit(front) << 1) - 1)) == 0)
                s += blockadeBonus[8 - rankOf(front)] * phase / 4;
        }
    });
    forEachSquare<Scan::Up>(board.bKnights, [&](int sq) {
        s -= table[sq ^ 56] + nearWhiteKing[sq];
        if (phase != 0 && rankOf(sq) >= 3) {
            const int front = sq + 8;
            const int file = fileOf(sq);
            if ((board.wPawns & bit(front)) && (entry.whitePassedFiles & (1u << file)) &&
                (board.wPawns & fileMask[file] & (bit(front) - 1)) == 0)
                s -= blockadeBonus[rankOf(front) - 1] * phase / 4;
        }
    });
    return s;
}

int Eval::evaluateRooks(const Board& board, const i32* table, const PawnHashEntry& entry) const {
    int s = 0;
    const StraightOccupancy lines(board);
    const auto& nearBlackKing = rookNearKing[board.blackKingSquare];
    const auto& nearWhiteKing = rookNearKing[board.whiteKingSquare];
    int onSeventh = 0;
    forEachSquare<Scan::Down>(board.wRooks, [&](int sq) {
        const int file = fileOf(sq);
        s += table[sq] + nearBlackKing[sq];
        if (rankOf(sq) == 7) ++onSeventh;
        if (entry.noWhitePawnOnFile(file)) s += entry.noBlackPawnOnFile(file) ? 11 : 7;
        if (onSeventh == 2) s += 15;
        const int m = lines.mobility(sq);
        s += m;
        if (m == 0) s -= 15;
        else if (m == 1) s -= 7;
    });
    int onSecond = 0;
    forEachSquare<Scan::Up>(board.bRooks, [&](int sq) {
        const int file = fileOf(sq);
        s -= table[sq ^ 56] + nearWhiteKing[sq];
        if (rankOf(sq) == 2) ++onSecond;
        if (entry.noBlackPawnOnFile(file)) s -= entry.noWhitePawnOnFile(file) ? 11 : 7;
        if (onSecond == 2) s -= 15;
        const int m = lines.mobility(sq);
        s -= m;
        if (m == 0) s += 15;
        else if (m == 1) s += 7;
    });
    return s;
}

namespace {

int shelterPenalty(int points) {
    if (points <= 3) return 55;
    if (points <= 5) return 35;
    if (points == 6) return 18;
    if (points == 7) return 4;
    return 0;
}

// Pawns of `pawns` one or two rows ahead of the king; `step` is -8 for white
// (toward rank 8) and +8 for black.
int shelterPoints(u64 pawns, int king, int step) {
    const int file = fileOf(king);
    int points = 0;
    if (pawns & bit(king + step)) points += 4;
    else if (pawns & bit(king + 2 * step)) points += 2;
    if (file != 0) {
        if (pawns & bit(king + step - 1)) points += 2;
        else if (pawns & bit(king + 2 * step - 1)) points += 1;
    }
    if (file != 7) {
        if (pawns & bit(king + step + 1)) points += 2;
        else if (pawns & bit(king + 2 * step + 1)) points += 1;
    }
    return points;
}

}  // namespace

int Eval::evaluateKingSafety(const Board& board, const PawnHashEntry& entry) const {
    const int whiteKing = board.whiteKingSquare;
    const int blackKing = board.blackKingSquare;
    // Off while either king has walked up the board; the shelter squares would leave it.
    if (rankOf(whiteKing) > 6 || rankOf(blackKing) < 3) return 0;

    int w = 0;
    int b = 0;
    const int wFile = fileOf(whiteKing);
    const int bFile = fileOf(blackKing);
    if (board.bRooks | board.bQueens) {
        if (entry.noWhitePawnOnFile(wFile)) w -= entry.noBlackPawnOnFile(wFile) ? 38 : 27;
    }
    if (board.whiteCastled == 0 && (board.castlingRights & (CASTLE_WK | CASTLE_WQ)) == 0) w -= 26;
    w -= shelterPenalty(shelterPoints(board.wPawns, whiteKing, -8));

    if (board.wRooks | board.wQueens) {
        if (entry.noBlackPawnOnFile(bFile)) b += entry.noWhitePawnOnFile(bFile) ? 38 : 27;
    }
    if (board.blackCastled == 0 && (board.castlingRights & (CASTLE_BK | CASTLE_BQ)) == 0) b += 26;
    b += shelterPenalty(shelterPoints(board.bPawns, blackKing, 8));
    return w + b;
}

int Eval::evaluateQueens(const Board& board) const {
    static constexpr int nearKing[4] = {0, 54, 24, 6};  // (24 - 6d) * (4 - d)
    int s = 0;
    const int whiteKing = board.whiteKingSquare;
    const int blackKing = board.blackKingSquare;
    forEachSquare<Scan::Down>(board.wQueens, [&](int sq) {
        const int d = kingDistance[sq][blackKing];
        if (d <= 3) s += nearKing[d];
    });
    if ((board.wQueens & RANK7) && (board.wRooks & RANK7)) s += 15;
    forEachSquare<Scan::Up>(board.bQueens, [&](int sq) {
        const int d = kingDistance[sq][whiteKing];
        if (d <= 3) s -= nearKing[d];
    });
    if ((board.bQueens & RANK2) && (board.bRooks & RANK2)) s -= 15;
    return s;
}
