// Shared by the fuzz targets: quiet start-up of the global objects, a copy of
// every position field for before/after comparisons, and scratch files.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "position/board.h"
#include "tests/legal_moves.h"

namespace fuzzsupport {

// Program output would drown the fuzzer's own report (which goes to standard
// error) and slow every run down.
inline void silenceStandardOutput() {
    std::fflush(stdout);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
}

// Ends the run with a report that libFuzzer counts as a finding.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::fflush(stderr);
    std::abort();
}
inline void require(bool condition, const char* what) {
    if (!condition) fail(what);
}

// Every field that set-up, make and unmake may change, compared bit for bit.
struct PositionSnapshot {
    i32 scalars[8];
    u8 castled[2];
    u32 keys[4];
    u64 bitboards[20];
    PieceCounters counters;

    explicit PositionSnapshot(const Board& b) {
        std::memset(static_cast<void*>(this), 0, sizeof(*this));
        const i32 s[8] = {b.sideToMove,     b.epSquare,       b.whiteKingSquare, b.blackKingSquare,
                          b.fiftyMoveCounter, b.castlingRights, b.historyLength,   b.irreversibleCount};
        std::memcpy(scalars, s, sizeof scalars);
        castled[0] = b.whiteCastled;
        castled[1] = b.blackCastled;
        const u32 k[4] = {b.hashKey, b.hashLock, b.pawnKey, b.pawnLock};
        std::memcpy(keys, k, sizeof keys);
        const u64 bb[20] = {b.wPieces,  b.bPieces,  b.wPiec90C, b.bPiec90C, b.wPiec45C,
                            b.bPiec45C, b.wPiec45AC, b.bPiec45AC, b.wPawns,  b.bPawns,
                            b.wRooks,   b.bRooks,   b.wQueens,  b.bQueens,  b.wBishops,
                            b.bBishops, b.wKnights, b.bKnights, b.wKing,    b.bKing};
        std::memcpy(bitboards, bb, sizeof bitboards);
        counters = b.pieceCounters;
    }
    bool operator==(const PositionSnapshot& o) const {
        return std::memcmp(static_cast<const void*>(this), static_cast<const void*>(&o), sizeof(*this)) == 0;
    }
};

// Moves of ply list `ply` that do not leave the mover's king attacked, in list
// order; the list is generated first (evasions when in check).
inline int legalMoves(Board& b, int ply, Move* out) {
    if (b.inCheck(b.sideToMove))
        b.generateEvasions(ply);
    else
        b.generateMoves(ply, true);
    const std::vector<Move> legal = testhelp::legalOfList(b, ply);
    std::copy(legal.begin(), legal.end(), out);
    return int(legal.size());
}

// A file of this process for the bytes of one input (the readers under test
// take file names).
inline std::string scratchPath(const char* name) {
    return std::string("/tmp/tavi-fuzz-") + std::to_string(::getpid()) + "-" + name;
}
inline bool writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// The start position through the FEN reader (newGame prints to the console).
inline void setupStart(Board& b) {
    std::string fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    if (!b.setupFEN(fen)) fail("start position refused");
}

}  // namespace fuzzsupport
