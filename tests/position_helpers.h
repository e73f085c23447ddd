// Shared by the position tests: FEN set-up, the perft data files, a copy of
// every position field that make and unmake touch, and legal moves.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "position/board.h"
#include "position/hash.h"
#include "legal_moves.h"
#include "perft_file.h"

namespace testhelp {

inline Board& boardAt(const std::string& fen) {
    Board& b = getBoard();
    std::string text = fen;
    EXPECT_TRUE(b.setupFEN(text)) << fen;
    b.generateMoves(0, true);
    return b;
}

using testdata::PerftCase;

// A perft file of the data folder, which must be there.
inline std::vector<PerftCase> readPerftFile(const std::string& name) {
    std::vector<PerftCase> cases = testdata::readPerftCases(std::string(TAVI_DATA_DIR) + "/" + name);
    EXPECT_FALSE(cases.empty()) << name;
    return cases;
}

inline std::vector<std::string> perftFens() {
    std::vector<std::string> fens;
    for (const char* file : {"perftsuite.epd", "perft-extra.epd"})
        for (const PerftCase& c : readPerftFile(file)) fens.push_back(c.fen);
    return fens;
}

// Every position field of make and unmake, compared bit for bit.
struct PositionFields {
    i32 sideToMove, epSquare, whiteKingSquare, blackKingSquare, fiftyMoveCounter, castlingRights,
        historyLength, irreversibleCount;
    u8 whiteCastled, blackCastled;
    u32 hashKey, hashLock, pawnKey, pawnLock;
    u64 occupancy[8];
    u64 pieces[12];
    PieceCounters counters;

    explicit PositionFields(const Board& b) {
        std::memset(static_cast<void*>(this), 0, sizeof(*this));
        sideToMove = b.sideToMove;
        epSquare = b.epSquare;
        whiteKingSquare = b.whiteKingSquare;
        blackKingSquare = b.blackKingSquare;
        fiftyMoveCounter = b.fiftyMoveCounter;
        castlingRights = b.castlingRights;
        historyLength = b.historyLength;
        irreversibleCount = b.irreversibleCount;
        whiteCastled = b.whiteCastled;
        blackCastled = b.blackCastled;
        hashKey = b.hashKey;
        hashLock = b.hashLock;
        pawnKey = b.pawnKey;
        pawnLock = b.pawnLock;
        const u64 occ[8] = {b.wPieces, b.bPieces, b.wPiec90C, b.bPiec90C,
                            b.wPiec45C, b.bPiec45C, b.wPiec45AC, b.bPiec45AC};
        const u64 pcs[12] = {b.wPawns,   b.bPawns,   b.wRooks,   b.bRooks, b.wQueens, b.bQueens,
                             b.wBishops, b.bBishops, b.wKnights, b.bKnights, b.wKing, b.bKing};
        std::memcpy(occupancy, occ, sizeof occ);
        std::memcpy(pieces, pcs, sizeof pcs);
        std::memcpy(&counters, &b.pieceCounters, sizeof counters);
    }
    bool operator==(const PositionFields& o) const { return std::memcmp(this, &o, sizeof(*this)) == 0; }
};

// The four keys computed from scratch over the board's squares.
struct ScratchKeys {
    u32 key, lock, pawnKey, pawnLock;
    explicit ScratchKeys(const Board& b) {
        SquareArray squares;
        squares.clear();
        b.fillSquareArray(squares);
        key = b.hash->keyFromScratch(squares);
        lock = b.hash->lockFromScratch(squares);
        pawnKey = b.pawnHash->keyFromScratch(squares);
        pawnLock = b.pawnHash->lockFromScratch(squares);
    }
};

// Plays a coordinate move ("e2e4", "e7e8q") that must be legal here.
inline void play(Board& b, const std::string& coordinates) {
    if (!playCoordinates(b, coordinates)) ADD_FAILURE() << "no legal move " << coordinates;
}

}  // namespace testhelp
