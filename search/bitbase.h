// The KPK bitbase: one bit per king-and-pawn-against-king position (pawn on
// files a-d, white the pawn side), set when the pawn side wins. Built by
// retrograde analysis, stored in "kedb.kpk" as 8192 little-endian 32-bit words.
#pragma once

#include <string>

#include "position/types.h"

class Board;

constexpr int KPK_WORDS = 8192;
constexpr std::int64_t KPK_FILE_BYTES = 4 * KPK_WORDS;
inline const char* const KPK_FILE_NAME = "kedb.kpk";

class KpkDatabase {
public:
    KpkDatabase();  // every bit clear

    // Reads "kedb.kpk" from the working directory; a missing file ends the program.
    bool load();
    // Index bits: 0 pawn side to move, 1-6 pawn side's king, 7-12 lone king,
    // 13-17 pawn index, after normalising to a white pawn on files a-d.
    static u32 index(const Board& board);
    bool testBit(u32 index) const;
    // Retrograde generation on the global board; prints the statistics and writes
    // the file. The position that was on the board is restored afterwards.
    void generate(const std::string& path = KPK_FILE_NAME);
    // Replaces the file as a whole through a temporary and a rename (the
    // book's rules: links followed, only regular files the user may write
    // replaced, the mode kept), so a failed write never leaves a short file
    // behind under the final name.
    bool write(const std::string& path, const u32* source);

    u32 words[KPK_WORDS];
};

KpkDatabase& getKpkDatabase();

// Reads at most KPK_WORDS whole little-endian words; prints the framed error
// and ends the program with status 1 when the file cannot be opened.
void readWordFile(const std::string& path, u32* destination);

int kpkPawnIndex(int square);  // row * 4 + file for a pawn on files a-d
constexpr int flipSquare(int square) { return square ^ 56; }
constexpr int mirrorFile(int square) { return square ^ 7; }

// The bare set-up the generator uses: no castling, no en passant, counters 0,
// history length 1; keys from scratch.
void setupFromSquares(Board& board, int sideToMove, const SquareArray& squares);
