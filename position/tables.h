// Square-set tables and bit operations shared by generation, make/unmake,
// exchange evaluation and the evaluation terms.
//
// Squares: 0 = a8 ... 7 = h8, 56 = a1 ... 63 = h1; file = s & 7, row = s >> 3
// (row 0 is rank 8). Step-9 diagonals have constant file - row (a8-h1),
// step-7 diagonals constant file + row (a1-h8).
#pragma once

#include "position/types.h"

// Fixed tables.
extern const int rotate90[64];       // file-major order: 8 f + (7 - r)
extern const int rotate45C[64];      // step-9 diagonals, h8 first, a1 last
extern const int rotate45AC[64];     // step-7 diagonals, a8 first, h1 last
extern const int rowShift[64];       // 8 r
extern const int diagonalShift[64];  // by rotated index: first index of its diagonal
extern const int diagonalMask[64];   // by rotated index: 2^length - 1 of its diagonal
extern const int mailbox[64];        // square -> 10 x 12 index
extern const int mailboxSquare[120]; // 10 x 12 index -> square, -1 off the board
extern const int knightOffsets[8];
extern const int kingOffsets[8];

// Tables computed once by initBitboardTables.
extern u64 bitMask[64];
extern u64 fileMask[8];
extern u64 rowMask[8];
extern u64 rookLines[64];
extern u64 bishopLines[64];
extern u64 bitMask90[64];
extern u64 bitMask45C[64];
extern u64 bitMask45AC[64];
extern u64 whitePawnAttacks[64];  // also: squares from which a black pawn attacks s
extern u64 blackPawnAttacks[64];  // also: squares from which a white pawn attacks s
extern u64 knightAttacks[64];
extern u64 kingAttacks[64];
extern u64 rankAttacks[64][256];
extern u64 fileAttacks[64][256];
extern u64 diagAttacks45C[64][256];
extern u64 diagAttacks45AC[64][256];
extern i32 rankMobility[64][256];
extern i32 fileMobility[64][256];
extern i32 diagMobility45C[64][256];
extern i32 diagMobility45AC[64][256];
extern u8 bitsInByte[256];
extern i32 highestBit16[65536];  // 255 for 0
extern i32 lowestBit16[65536];   // 255 for 0
// Line codes: 0 none, 1 row, 2 file, 3 step-7 diagonal, 4 step-9 diagonal.
extern i32 direction[64][64];
extern u64 between[64][64];
// [a][b]: the squares past b on the line from a through b (to the edge); 0
// when a and b share no line.
extern u64 beyond[64][64];
extern u64 passedSpanWhite[64];
extern u64 passedSpanBlack[64];
extern i32 kingDistance[64][64];
extern u64 whiteKingSidePath;
extern u64 blackKingSidePath;
extern u64 whiteQueenSidePath;
extern u64 blackQueenSidePath;
extern u64 notFileH;
extern u64 notFileA;
extern u64 cornerA1;
extern u64 cornerA8;
extern u64 cornerH1;
extern u64 cornerH8;
extern u64 lightSquares;

// Fills every computed table; prints its two progress lines on standard output.
void initBitboardTables();

// Line codes.
constexpr int LINE_NONE = 0;
constexpr int LINE_ROW = 1;
constexpr int LINE_FILE = 2;
constexpr int LINE_DIAG7 = 3;
constexpr int LINE_DIAG9 = 4;

// The baseline x86 targets have no population-count instruction, and there
// the builtin is a library call; the same arithmetic inline is cheaper.
inline int bitCount(const u64& b) {
#ifdef __POPCNT__
    return __builtin_popcountll(b);
#else
    u64 x = b - ((b >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return int((x * 0x0101010101010101ull) >> 56);
#endif
}
// Highest and lowest square of a set that is not empty. For such a set
// 63 ^ clz is 63 - clz, and in this form the compiler makes it a single bsr.
inline int highestSquare(u64 set) { return 63 ^ __builtin_clzll(set); }
inline int lowestSquare(u64 set) { return __builtin_ctzll(set); }
// Lowest set square; 64 for the empty set so a stray caller never indexes a table.
inline int firstBit(const u64& b) { return b ? lowestSquare(b) : 64; }
// Highest set square; 64 for the empty set.
inline int lastBit(const u64& b) { return b ? highestSquare(b) : 64; }

// The two orders in which square sets are walked: highest square first (h1
// towards a8) or lowest first. Move generation, evasions and exchange
// evaluation fix theirs, and the engine's move order follows from them.
enum class Scan { Down, Up };

// Takes the first square, in that order, out of a set that is not empty.
template <Scan Order>
inline int popSquare(u64& set) {
    if constexpr (Order == Scan::Down) {
        const int s = highestSquare(set);
        set &= ~(u64(1) << s);
        return s;
    } else {
        const int s = lowestSquare(set);
        set &= set - 1;
        return s;
    }
}

// Calls f(square) for every square of the set, in that order.
template <Scan Order, class F>
inline void forEachSquare(u64 set, F&& f) {
    while (set) f(popSquare<Order>(set));
}

inline u64 xorAssign(u64& a, const u64& b) { return a ^= b; }
inline u64 orAssign(u64& a, const u64& b) { return a |= b; }
constexpr int fileOf(int square) { return square & 7; }
constexpr int rowOf(int square) { return square >> 3; }

// Occupancy indices into the line attack tables: the square's row of the
// plain occupancy, its file of the file-major one, its diagonal of a
// diagonal order.
inline int rankIndex(const u64& occupancy, int square) {
    return int((occupancy >> (square & 56)) & 255);
}
inline int fileIndex(const u64& occupancy90, int square) {
    return int((occupancy90 >> (8 * fileOf(square))) & 255);
}
inline int diagonalIndex(const u64& occupancy, int rotatedIndex) {
    return int((occupancy >> diagonalShift[rotatedIndex]) & u64(diagonalMask[rotatedIndex]));
}
// The same by square, with the diagonal's shift and mask read in one step.
struct DiagonalCut {
    u8 shift;
    u8 mask;
};
extern DiagonalCut diagonalCut45C[64];
extern DiagonalCut diagonalCut45AC[64];
inline int diagonal45CIndex(const u64& occupancy45C, int square) {
    const DiagonalCut cut = diagonalCut45C[square];
    return int((occupancy45C >> cut.shift) & cut.mask);
}
inline int diagonal45ACIndex(const u64& occupancy45AC, int square) {
    const DiagonalCut cut = diagonalCut45AC[square];
    return int((occupancy45AC >> cut.shift) & cut.mask);
}

// Square names, kept in a namespace so they never clash with local names.
namespace sq {
enum SquareName : int {
    A8 = 0, B8, C8, D8, E8, F8, G8, H8,
    A7, B7, C7, D7, E7, F7, G7, H7,
    A6, B6, C6, D6, E6, F6, G6, H6,
    A5, B5, C5, D5, E5, F5, G5, H5,
    A4, B4, C4, D4, E4, F4, G4, H4,
    A3, B3, C3, D3, E3, F3, G3, H3,
    A2, B2, C2, D2, E2, F2, G2, H2,
    A1, B1, C1, D1, E1, F1, G1, H1
};
}  // namespace sq
