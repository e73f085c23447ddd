/*
 * Holds the fixed square-numbering tables and fills, once, every lookup table that generation and
 * evaluation read. initBitboardTables must run before the computed tables are used; until then, as
 * globals, they hold zeros. Sliding attacks use rotated occupancies: the squares of each row, file
 * or diagonal lie in contiguous bits in one of four orders, so the 8-bit occupancy of a square's
 * line indexes rankAttacks, fileAttacks or a diagonal table. The rotate tables give each square's
 * place in those orders, and the mobility tables count the empty squares a slider reaches.
 */
#include "position/tables.h"

#include <cstdlib>
#include <iostream>

// File-major order: 8 f + (7 - r); rank 1 is bit 0 of each file's byte.
const int rotate90[64] = {
      7,  15,  23,  31,  39,  47,  55,  63,
      6,  14,  22,  30,  38,  46,  54,  62,
      5,  13,  21,  29,  37,  45,  53,  61,
      4,  12,  20,  28,  36,  44,  52,  60,
      3,  11,  19,  27,  35,  43,  51,  59,
      2,  10,  18,  26,  34,  42,  50,  58,
      1,   9,  17,  25,  33,  41,  49,  57,
      0,   8,  16,  24,  32,  40,  48,  56};
// Step-9 diagonals from h8 (index 0) to a1 (63), squares by increasing number.
const int rotate45C[64] = {
     28,  21,  15,  10,   6,   3,   1,   0,
     36,  29,  22,  16,  11,   7,   4,   2,
     43,  37,  30,  23,  17,  12,   8,   5,
     49,  44,  38,  31,  24,  18,  13,   9,
     54,  50,  45,  39,  32,  25,  19,  14,
     58,  55,  51,  46,  40,  33,  26,  20,
     61,  59,  56,  52,  47,  41,  34,  27,
     63,  62,  60,  57,  53,  48,  42,  35};
// Step-7 diagonals from a8 (index 0) to h1 (63), squares by increasing file.
const int rotate45AC[64] = {
      0,   2,   5,   9,  14,  20,  27,  35,
      1,   4,   8,  13,  19,  26,  34,  42,
      3,   7,  12,  18,  25,  33,  41,  48,
      6,  11,  17,  24,  32,  40,  47,  53,
     10,  16,  23,  31,  39,  46,  52,  57,
     15,  22,  30,  38,  45,  51,  56,  60,
     21,  29,  37,  44,  50,  55,  59,  62,
     28,  36,  43,  49,  54,  58,  61,  63};
// 8 r.
const int rowShift[64] = {
      0,   0,   0,   0,   0,   0,   0,   0,
      8,   8,   8,   8,   8,   8,   8,   8,
     16,  16,  16,  16,  16,  16,  16,  16,
     24,  24,  24,  24,  24,  24,  24,  24,
     32,  32,  32,  32,  32,  32,  32,  32,
     40,  40,  40,  40,  40,  40,  40,  40,
     48,  48,  48,  48,  48,  48,  48,  48,
     56,  56,  56,  56,  56,  56,  56,  56};
// By rotated diagonal index: the index of the first square of its diagonal.
const int diagonalShift[64] = {
      0,   1,   1,   3,   3,   3,   6,   6,
      6,   6,  10,  10,  10,  10,  10,  15,
     15,  15,  15,  15,  15,  21,  21,  21,
     21,  21,  21,  21,  28,  28,  28,  28,
     28,  28,  28,  28,  36,  36,  36,  36,
     36,  36,  36,  43,  43,  43,  43,  43,
     43,  49,  49,  49,  49,  49,  54,  54,
     54,  54,  58,  58,  58,  61,  61,  63};
// By rotated diagonal index: 2^length - 1 of its diagonal.
const int diagonalMask[64] = {
      1,   3,   3,   7,   7,   7,  15,  15,
     15,  15,  31,  31,  31,  31,  31,  63,
     63,  63,  63,  63,  63, 127, 127, 127,
    127, 127, 127, 127, 255, 255, 255, 255,
    255, 255, 255, 255, 127, 127, 127, 127,
    127, 127, 127,  63,  63,  63,  63,  63,
     63,  31,  31,  31,  31,  31,  15,  15,
     15,  15,   7,   7,   7,   3,   3,   1};
// Square to 10 x 12 index.
const int mailbox[64] = {
     21,  22,  23,  24,  25,  26,  27,  28,
     31,  32,  33,  34,  35,  36,  37,  38,
     41,  42,  43,  44,  45,  46,  47,  48,
     51,  52,  53,  54,  55,  56,  57,  58,
     61,  62,  63,  64,  65,  66,  67,  68,
     71,  72,  73,  74,  75,  76,  77,  78,
     81,  82,  83,  84,  85,  86,  87,  88,
     91,  92,  93,  94,  95,  96,  97,  98};

// Inverse of mailbox, with two border rows above and below and a border column each side holding
// -1. Any knight step from a board square therefore stays within the 120 entries and reads -1 once
// it leaves the board: a8 is 21, and 21 - 21 gives entry 0.
const int mailboxSquare[120] = {
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1,  0,  1,  2,  3,  4,  5,  6,  7, -1,
    -1,  8,  9, 10, 11, 12, 13, 14, 15, -1,
    -1, 16, 17, 18, 19, 20, 21, 22, 23, -1,
    -1, 24, 25, 26, 27, 28, 29, 30, 31, -1,
    -1, 32, 33, 34, 35, 36, 37, 38, 39, -1,
    -1, 40, 41, 42, 43, 44, 45, 46, 47, -1,
    -1, 48, 49, 50, 51, 52, 53, 54, 55, -1,
    -1, 56, 57, 58, 59, 60, 61, 62, 63, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// On the 10 x 12 board a row is 10 wide: 21 is two rows and one file, 12 one row and two files.
const int knightOffsets[8] = {-21, -19, -12, -8, 21, 19, 12, 8};
const int kingOffsets[8] = {-11, -10, -9, -1, 11, 10, 9, 1};


u64 bitMask[64];
u64 fileMask[8];
u64 rowMask[8];
u64 rookLines[64];
u64 bishopLines[64];
u64 bitMask90[64];
u64 bitMask45C[64];
u64 bitMask45AC[64];
u64 whitePawnAttacks[64];
u64 blackPawnAttacks[64];
u64 knightAttacks[64];
u64 kingAttacks[64];
// By square and the 8-bit occupancy of its line in the matching order; the first blocker each way
// is included.
u64 rankAttacks[64][256];
u64 fileAttacks[64][256];
u64 diagAttacks45C[64][256];
u64 diagAttacks45AC[64][256];
// The empty squares a slider reaches along that line, without the blocker.
i32 rankMobility[64][256];
i32 fileMobility[64][256];
i32 diagMobility45C[64][256];
i32 diagMobility45AC[64][256];
u8 bitsInByte[256];
i32 highestBit16[65536];
i32 lowestBit16[65536];
i32 direction[64][64];
u64 between[64][64];
DiagonalCut diagonalCut45C[64];
DiagonalCut diagonalCut45AC[64];
u64 beyond[64][64];
u64 passedSpanWhite[64];
u64 passedSpanBlack[64];
i32 kingDistance[64][64];
u64 whiteKingSidePath;
u64 blackKingSidePath;
u64 whiteQueenSidePath;
u64 blackQueenSidePath;
u64 notFileH;
u64 notFileA;
u64 cornerA1;
u64 cornerA8;
u64 cornerH1;
u64 cornerH8;
u64 lightSquares;

namespace {

// Position of square (f, r) inside the 8-bit occupancy index of each line.
int positionOnRow(int f, int) { return f; }
// The file-major order counts from rank 1 up, so row 7 (rank 1) is bit 0.
int positionOnFile(int, int r) { return 7 - r; }
// Step-9 diagonals order their squares by increasing number, so the smaller of file and row is the
// place: b7 (file 1, row 1) is 1 on the a8-h1 diagonal.
int positionOnDiag9(int f, int r) { return f < r ? f : r; }
// Step-7 diagonals order by file from their first square; g2 (file 6, row 6) lies on the diagonal
// that starts at file 5, so it is 1 = 7 - 6.
int positionOnDiag7(int f, int r) { return f < 7 - r ? f : 7 - r; }

// Walks both directions of one line from s; each square reached joins the
// set, a blocker (its position bit set in k) ends the walk and does not count
// toward mobility.
void slide(int s, int k, int df1, int dr1, int (*position)(int, int), u64& attacks, i32& mobility) {
    attacks = 0;
    mobility = 0;
    for (int sign = -1; sign <= 1; sign += 2) {
        int f = (s & 7) + sign * df1;
        int r = (s >> 3) + sign * dr1;
        while (f >= 0 && f < 8 && r >= 0 && r < 8) {
            attacks |= bitMask[r * 8 + f];
            // A set bit at this square's place in k is a blocker: it is still attacked, but the
            // walk stops before counting it. The bit of s itself never matters, since each walk
            // starts one step away. For d1 (59) and k = 34, bits 1 and 5 (b1, f1), the rank gives
            // c1, b1, e1, f1 and mobility 2.
            if (k & (1 << position(f, r))) break;
            ++mobility;
            f += sign * df1;
            r += sign * dr1;
        }
    }
}

}  // namespace

// Order matters: bitMask comes first because nearly every later table is built from it, the slider
// tables precede bishopLines, and direction precedes between and beyond.
void initBitboardTables() {
    std::cout << "#Initializing tables ..." << std::endl;

    for (int s = 0; s < 64; ++s) bitMask[s] = u64(1) << s;
    for (int i = 0; i < 8; ++i) {
        fileMask[i] = rowMask[i] = 0;
        for (int j = 0; j < 8; ++j) {
            fileMask[i] |= bitMask[j * 8 + i];
            rowMask[i] |= bitMask[i * 8 + j];
        }
    }
    // rookLines includes the square itself, as bishopLines does below.
    for (int s = 0; s < 64; ++s) rookLines[s] = fileMask[s & 7] | rowMask[s >> 3];

    using namespace sq;
    whiteKingSidePath = bitMask[F1] | bitMask[G1];
    blackKingSidePath = bitMask[F8] | bitMask[G8];
    // The queen-side path includes the b-file square, which the rook crosses and the king does
    // not.
    whiteQueenSidePath = bitMask[B1] | bitMask[C1] | bitMask[D1];
    blackQueenSidePath = bitMask[B8] | bitMask[C8] | bitMask[D8];
    notFileH = ~fileMask[7];
    notFileA = ~fileMask[0];
    cornerA1 = bitMask[A1] | bitMask[B1] | bitMask[A2] | bitMask[B2];
    cornerA8 = bitMask[A8] | bitMask[B8] | bitMask[A7] | bitMask[B7];
    cornerH1 = bitMask[G1] | bitMask[H1] | bitMask[G2] | bitMask[H2];
    cornerH8 = bitMask[G8] | bitMask[H8] | bitMask[G7] | bitMask[H7];

    for (int s = 0; s < 64; ++s) {
        // Shift and mask both fit a byte: a8 lies on the 8-square diagonal starting at rotated
        // index 28, giving shift 28 and mask 255.
        diagonalCut45C[s] = {u8(diagonalShift[rotate45C[s]]), u8(diagonalMask[rotate45C[s]])};
        diagonalCut45AC[s] = {u8(diagonalShift[rotate45AC[s]]), u8(diagonalMask[rotate45AC[s]])};
    }
    for (int s = 0; s < 64; ++s) {
        bitMask90[s] = bitMask[rotate90[s]];
        bitMask45C[s] = bitMask[rotate45C[s]];
        bitMask45AC[s] = bitMask[rotate45AC[s]];
    }

    for (int s = 0; s < 64; ++s) {
        int f = s & 7, r = s >> 3;
        u64 w = 0, b = 0;
        // White pawns move towards row 0, so they attack s - 9 and s - 7; the file tests stop
        // a-file and h-file pawns wrapping to the far edge. e4 (36) gives d5 (27) and f5 (29).
        if (r > 0) {
            if (f > 0) w |= bitMask[s - 9];
            if (f < 7) w |= bitMask[s - 7];
        }
        if (r < 7) {
            if (f > 0) b |= bitMask[s + 7];
            if (f < 7) b |= bitMask[s + 9];
        }
        whitePawnAttacks[s] = w;
        blackPawnAttacks[s] = b;
    }

    for (int s = 0; s < 64; ++s) {
        u64 n = 0, k = 0;
        for (int i = 0; i < 8; ++i) {
            // A step off the board reads -1 from mailboxSquare's border, so no file tests are
            // needed here.
            int t = mailboxSquare[mailbox[s] + knightOffsets[i]];
            if (t != -1) n |= bitMask[t];
        }
        for (int i = 0; i < 8; ++i) {
            int t = mailboxSquare[mailbox[s] + kingOffsets[i]];
            if (t != -1) k |= bitMask[t];
        }
        knightAttacks[s] = n;
        kingAttacks[s] = k;
    }

    for (int s = 0; s < 64; ++s) {
        for (int k = 0; k < 256; ++k) {
            // k runs over every 8-bit pattern; on diagonals shorter than eight squares, bits past
            // the line's end are never read by slide. (-1, -1) walks the step-9 and (-1, 1) the
            // step-7 diagonals, each both ways.
            slide(s, k, 1, 0, positionOnRow, rankAttacks[s][k], rankMobility[s][k]);
            slide(s, k, 0, -1, positionOnFile, fileAttacks[s][k], fileMobility[s][k]);
            slide(s, k, -1, -1, positionOnDiag9, diagAttacks45C[s][k], diagMobility45C[s][k]);
            slide(s, k, -1, 1, positionOnDiag7, diagAttacks45AC[s][k], diagMobility45AC[s][k]);
        }
    }

    // With occupancy 0 each diagonal walk runs to the edge, giving both full diagonals.
    for (int s = 0; s < 64; ++s) bishopLines[s] = diagAttacks45C[s][0] | diagAttacks45AC[s][0] | bitMask[s];

    for (int i = 0; i < 256; ++i) bitsInByte[i] = u8(__builtin_popcount(unsigned(i)));
    // The compiler builtins are undefined for zero, so entry 0 is set apart and the loop starts at
    // 1.
    highestBit16[0] = lowestBit16[0] = 255;
    for (int i = 1; i < 65536; ++i) {
        highestBit16[i] = 31 - __builtin_clz(unsigned(i));
        lowestBit16[i] = __builtin_ctz(unsigned(i));
    }

    for (int a = 0; a < 64; ++a) {
        for (int b = 0; b < 64; ++b) {
            int fa = a & 7, ra = a >> 3, fb = b & 7, rb = b >> 3;
            // Rows are tested first; a square paired with itself stays LINE_NONE.
            int d = LINE_NONE;
            if (a != b) {
                if (ra == rb) d = LINE_ROW;
                else if (fa == fb) d = LINE_FILE;
                else if (fa + ra == fb + rb) d = LINE_DIAG7;
                else if (fa - ra == fb - rb) d = LINE_DIAG9;
            }
            direction[a][b] = d;
            between[a][b] = 0;
            beyond[a][b] = 0;
        }
    }
    for (int a = 0; a < 64; ++a) {
        for (int b = a + 1; b < 64; ++b) {
            // By line code: row squares are 1 apart, files 8, step-7 diagonals 7, step-9 diagonals
            // 9. Stepping from a up to b stays on their shared line; a8 to h1 gives b7 through g2,
            // and neighbours give the empty set.
            static const int steps[5] = {0, 1, 8, 7, 9};
            int d = direction[a][b];
            if (d == LINE_NONE) continue;
            u64 set = 0;
            for (int t = a + steps[d]; t < b; t += steps[d]) set |= bitMask[t];
            between[a][b] = between[b][a] = set;
        }
    }
    // Past b seen from a: the squares after b when stepping from a towards b,
    // up to the board's edge.
    for (int a = 0; a < 64; ++a) {
        for (int b = 0; b < 64; ++b) {
            if (direction[a][b] == LINE_NONE) continue;
            // df and dr are the signs of the step from a towards b: a8 and b7 give (1, 1) and the
            // squares c6 to h1.
            const int df = (b & 7) > (a & 7) ? 1 : (b & 7) < (a & 7) ? -1 : 0;
            const int dr = (b >> 3) > (a >> 3) ? 1 : (b >> 3) < (a >> 3) ? -1 : 0;
            u64 set = 0;
            for (int f = (b & 7) + df, r = (b >> 3) + dr; f >= 0 && f < 8 && r >= 0 && r < 8; f += df, r += dr)
                set |= bitMask[r * 8 + f];
            beyond[a][b] = set;
        }
    }

    lightSquares = 0;
    for (int s = 0; s < 64; ++s)
        if ((((s & 7) + (s >> 3)) & 1) == 0) lightSquares |= bitMask[s];

    for (int s = 0; s < 64; ++s) {
        int f = s & 7, r = s >> 3;
        u64 files = fileMask[f];
        if (f > 0) files |= fileMask[f - 1];
        if (f < 7) files |= fileMask[f + 1];
        u64 above = 0, below = 0;
        // White's span takes the rows above s, towards rank 8, black's those below; the pawn's own
        // row is in neither.
        for (int row = 0; row < r; ++row) above |= rowMask[row];
        for (int row = r + 1; row < 8; ++row) below |= rowMask[row];
        passedSpanWhite[s] = files & above;
        passedSpanBlack[s] = files & below;
    }

    for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b) {
            int df = std::abs((a & 7) - (b & 7));
            int dr = std::abs((a >> 3) - (b >> 3));
            // The larger of the file and row gaps, the king moves needed on an empty board: a1 to
            // h8 is 7.
            kingDistance[a][b] = df > dr ? df : dr;
        }

    std::cout << "#Tables ready." << std::endl;
}
