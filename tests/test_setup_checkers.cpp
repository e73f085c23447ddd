// The checks of set-up that count checkers, by every kind of checking man of
// either colour: the side not to move may not be in check, and no side may
// stand in more than a double check. Each refused placement has an accepted
// twin: the same men with the other side to move, or one checker fewer.
#include <gtest/gtest.h>

#include <string>

#include "board_fixtures.h"
#include "position/board.h"

namespace {

struct Row {
    const char* checkers;
    const char* refused;
    const char* accepted;  // null when no twin is a legal set-up
};

const Row ROWS[] = {
    // The side not to move in check: white men give check to black's king
    // while white is to move, black's men to white's king while black is to
    // move. The twin lets the checked side move.
    {"white pawn", "4k3/3P4/8/8/8/8/8/4K3 w - - 0 1", "4k3/3P4/8/8/8/8/8/4K3 b - - 0 1"},
    {"white knight", "4k3/8/3N4/8/8/8/8/4K3 w - - 0 1", "4k3/8/3N4/8/8/8/8/4K3 b - - 0 1"},
    {"white bishop", "4k3/8/8/1B6/8/8/8/4K3 w - - 0 1", "4k3/8/8/1B6/8/8/8/4K3 b - - 0 1"},
    {"white rook", "4k3/8/8/8/8/8/8/4R1K1 w - - 0 1", "4k3/8/8/8/8/8/8/4R1K1 b - - 0 1"},
    {"white queen", "4k3/8/8/7Q/8/8/8/4K3 w - - 0 1", "4k3/8/8/7Q/8/8/8/4K3 b - - 0 1"},
    {"black pawn", "4k3/8/8/8/8/8/3p4/4K3 b - - 0 1", "4k3/8/8/8/8/8/3p4/4K3 w - - 0 1"},
    {"black knight", "4k3/8/8/8/8/3n4/8/4K3 b - - 0 1", "4k3/8/8/8/8/3n4/8/4K3 w - - 0 1"},
    {"black bishop", "4k3/8/8/8/1b6/8/8/4K3 b - - 0 1", "4k3/8/8/8/1b6/8/8/4K3 w - - 0 1"},
    {"black rook", "4k3/8/8/8/8/8/8/r3K3 b - - 0 1", "4k3/8/8/8/8/8/8/r3K3 w - - 0 1"},
    {"black queen", "4k3/8/8/8/7q/8/8/4K3 b - - 0 1", "4k3/8/8/8/7q/8/8/4K3 w - - 0 1"},
    // Kings side by side attack each other: whoever moves, the other is in check.
    {"kings side by side, white to move", "8/8/8/3kK3/8/8/8/8 w - - 0 1", nullptr},
    {"kings side by side, black to move", "8/8/8/3kK3/8/8/8/8 b - - 0 1", nullptr},
    // Three checkers, among them one of each kind of each colour; the twin
    // drops one of the two others, which leaves a double check.
    {"black pawn, knight, rook", "4r2k/8/5n2/3p4/4K3/8/8/8 w - - 0 1", "7k/8/5n2/3p4/4K3/8/8/8 w - - 0 1"},
    {"black knight, bishop, rook", "4r2k/8/5n2/8/4K3/8/8/1b6 w - - 0 1", "7k/8/5n2/8/4K3/8/8/1b6 w - - 0 1"},
    {"black bishop, rook, queen", "7k/7q/8/8/r3K3/8/8/1b6 w - - 0 1", "7k/8/8/8/r3K3/8/8/1b6 w - - 0 1"},
    {"black rook, queen, knight", "4q2k/8/8/8/r3K3/2n5/8/8 w - - 0 1", "4q2k/8/8/8/r3K3/8/8/8 w - - 0 1"},
    {"black queen, pawn, bishop", "4q2k/8/8/5p2/4K3/8/8/1b6 w - - 0 1", "4q2k/8/8/5p2/4K3/8/8/8 w - - 0 1"},
    {"white pawn, knight, rook", "8/8/8/4k3/3P4/5N2/8/4R2K b - - 0 1", "8/8/8/4k3/3P4/5N2/8/7K b - - 0 1"},
    {"white knight, bishop, rook", "1B6/8/8/4k3/8/5N2/8/4R2K b - - 0 1", "1B6/8/8/4k3/8/5N2/8/7K b - - 0 1"},
    {"white bishop, rook, queen", "1B6/8/8/R3k3/8/8/7Q/7K b - - 0 1", "1B6/8/8/R3k3/8/8/8/7K b - - 0 1"},
    {"white rook, queen, knight", "8/8/8/R3k3/2N5/8/8/4Q2K b - - 0 1", "8/8/8/R3k3/8/8/8/4Q2K b - - 0 1"},
    {"white queen, pawn, bishop", "1B6/8/8/4k3/5P2/8/8/4Q2K b - - 0 1", "8/8/8/4k3/5P2/8/8/4Q2K b - - 0 1"},
};

}  // namespace

TEST(FenSetupCheckers, EveryKindOfCheckerOfEitherColour) {
    Board& board = startPosition();
    for (const Row& row : ROWS) {
        SCOPED_TRACE(row.checkers);
        startPosition();
        const u32 key = board.hashKey;
        EXPECT_FALSE(setupPosition(row.refused)) << row.refused;
        EXPECT_EQ(board.hashKey, key) << "a refused set-up leaves the Board as it was";
        EXPECT_EQ(board.sideToMove, WHITE);
        EXPECT_EQ(board.gamePly(), 0);
        if (row.accepted) {
            EXPECT_TRUE(setupPosition(row.accepted)) << row.accepted;
        }
    }
    startPosition();
}
