// The Board's legality answers: one move (isLegal), some move of a list
// (hasLegalMove), and what a full game record does to both.
#include <gtest/gtest.h>

#include <string>

#include "position/board.h"
#include "position_helpers.h"

using testhelp::PositionFields;
using testhelp::boardAt;

namespace {

// The move of list 0 with these coordinates ("e5d6"), which must be there.
Move generated(const Board& b, const std::string& coordinates) {
    const PlyMoveList& list = b.plyLists[0];
    for (int i = 0; i < list.count; ++i)
        if (list.moves[i].toCoordinates() == coordinates) return list.moves[i];
    ADD_FAILURE() << "no generated move " << coordinates;
    return Move();
}

}  // namespace

TEST(Legality, OneMoveIsTriedAndTakenBack) {
    struct Case {
        const char* fen;
        const char* move;
        bool legal;
    };
    const Case cases[] = {
        {"4k3/8/8/b7/8/8/3N4/4K3 w - - 0 1", "d2f3", false},  // the knight is pinned
        {"4k3/8/8/b7/8/8/3N4/4K3 w - - 0 1", "e1f1", true},
        {"4k3/8/8/8/8/8/r7/4K3 w - - 0 1", "e1e2", false},  // into the rook's rank
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", true},
        // En passant takes both pawns off the king's rank.
        {"8/8/8/KPp4r/8/8/8/4k3 w - c6 0 1", "b5c6", false},
        {"8/8/8/KPp4r/8/8/8/4k3 w - c6 0 1", "b5b6", true},
        {"8/8/8/8/k3Pp1R/8/8/4K3 b - e3 0 1", "f4e3", false},
    };
    for (const Case& c : cases) {
        Board& b = boardAt(c.fen);
        const PositionFields before(b);
        EXPECT_EQ(b.isLegal(generated(b, c.move)), c.legal) << c.fen << " " << c.move;
        EXPECT_TRUE(PositionFields(b) == before) << c.fen << " " << c.move;
    }
}

TEST(Legality, SomeMoveOfTheListIsLegal) {
    struct Case {
        const char* fen;
        bool hasLegalMove;
    };
    const Case cases[] = {
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", false},  // stalemate
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", false},  // mate
        // The king's moves come first and are all illegal; the pawn's last.
        {"7k/5Q2/6K1/8/8/p7/8/8 b - - 0 1", true},
    };
    for (const Case& c : cases) {
        Board& b = boardAt(c.fen);
        ASSERT_GT(b.plyLists[0].count, 0) << c.fen;
        const PositionFields before(b);
        EXPECT_EQ(b.hasLegalMove(b.plyLists[0]), c.hasLegalMove) << c.fen;
        EXPECT_TRUE(PositionFields(b) == before) << c.fen;
    }
}

// The trial needs one free entry: at a full record nothing is tried, nothing
// is made, and no move counts as legal.
TEST(Legality, AFullRecordTriesNothing) {
    Board& b = boardAt("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
    while (b.historyHasRoom()) b.makeMove(Move());
    b.generateMoves(0, true);
    const PositionFields before(b);
    const Move rookMove = generated(b, "h1h5");
    EXPECT_FALSE(b.isLegal(rookMove));
    EXPECT_FALSE(b.hasLegalMove(b.plyLists[0]));
    EXPECT_FALSE(b.makeMoveIfKingSafe(rookMove));
    EXPECT_TRUE(PositionFields(b) == before);
    EXPECT_EQ(b.gamePly(), GAME_RECORD_SIZE);
    while (b.gamePly() > b.setupBase()) b.unmakeMove();
}
