/*
 * Checks the recognizer table and what its recognizers answer on board positions. The first test
 * walks every pair of signatures from 0 to 31 and expects a recognizer exactly for the listed
 * pairs, in either order. The recognize helper looks up the recognizer for the shared board's
 * white and black signatures and runs it. The other tests set that board up from FEN strings or
 * random placements, loading the bitbase before any recognize call.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "eval_fixture.h"
#include "position/board.h"
#include "search/bitbase.h"
#include "search/eval.h"
#include "search/recognizers.h"

using namespace evaltest;

TEST(Recognizers, EnteredUnderBothOrdersOfTheSignatures) {
    const RecogTable& table = getRecogTable();
    // Each pair is listed in one order only; the loop accepts either order, so every entry stands
    // for both.
    const std::set<std::pair<int, int>> covered = {{0, 0}, {4, 0}, {2, 0}, {2, 2},
                                                   {1, 0}, {5, 0}, {4, 1}, {2, 1}};
    for (int a = 0; a < 32; ++a) {
        for (int b = 0; b < 32; ++b) {
            RecogTable::Recognizer* r = table.lookup(a, b);
            const bool expected = covered.count({a, b}) || covered.count({b, a});
            ASSERT_EQ(r != nullptr, expected) << a << " " << b;
            if (r == nullptr) continue;
            // The swapped pair must give back the same pointer, so one recognizer serves both
            // orders, and its own signatures must match the pair in one order or the other.
            EXPECT_EQ(r, table.lookup(b, a));
            const std::pair<int, int> own{r->firstSignature(), r->secondSignature()};
            EXPECT_TRUE((own == std::pair{a, b}) || (own == std::pair{b, a})) << a << " " << b;
        }
    }
    // Pairs outside the covered set and values outside the 0 to 31 range walked above must also
    // give nullptr.
    EXPECT_EQ(table.lookup(8, 0), nullptr);
    EXPECT_EQ(table.lookup(-1, 0), nullptr);
    EXPECT_EQ(table.lookup(0, 32), nullptr);
}

namespace {

struct Answer {
    int kind;
    int score;
};

// A kind of -1 means no recognizer exists for the material, unlike RECOG_NONE, where one exists
// but declines. A declined answer carries score 0, so two declines compare equal in the mirror
// test.
Answer recognize() {
    const PieceCounters& pc = getBoard().pieceCounters;
    RecogTable::Recognizer* r = getRecogTable().lookup(pc.whiteSignature, pc.blackSignature);
    if (r == nullptr) return {-1, 0};
    const int kind = r->recognize(getBoard());
    return {kind, kind == RECOG_NONE ? 0 : r->score};
}

}  // namespace

// Material the rules do not cover gets no knowledge rather than a wrong bound.
TEST(Recognizers, MaterialOutsideTheRulesGivesNoKnowledge) {
    struct Case { const char* what; const char* fen; } cases[] = {
        {"two bishops against a pawn, bishops to move", "4k3/8/8/8/8/8/4p3/2B1KB2 w - - 0 1"},
        {"two bishops against a pawn, pawn to move", "4k3/8/8/8/8/8/4p3/2B1KB2 b - - 0 1"},
        {"two knights against a pawn, knights to move", "4k3/8/8/8/8/8/4p3/1N2K1N1 w - - 0 1"},
        {"two knights against a pawn, pawn to move", "4k3/8/8/8/8/8/4p3/1N2K1N1 b - - 0 1"},
        {"bishops of both colours and rook pawn", "k7/8/8/P7/8/2K5/1BB5/8 w - - 0 1"},
        {"three knights against a bare king", "4k3/8/8/8/8/8/8/NNN1K3 w - - 0 1"},
    };
    ensureBitbase();
    for (const auto& c : cases) {
        ASSERT_TRUE(setUp(c.fen)) << c.fen;
        EXPECT_EQ(recognize().kind, RECOG_NONE) << c.what;
    }
    // The wrong-rook-pawn rule leaves bishops of both colours alone too.
    ASSERT_TRUE(setUp("2k5/8/8/P7/8/2K5/1BB5/8 w - - 0 1"));
    // Here the drawish-material check is asked directly rather than through the table.
    EXPECT_FALSE(getEval().isDrawishMaterial(getBoard()));
}

namespace {

// A small fixed-seed generator so every build visits the same positions.
struct Lcg {
    u32 state = 12345;
    int next(int n) {
        // Only the bits from 16 upward go into the result, since the low bits of this kind of
        // generator repeat with short periods.
        state = state * 1103515245u + 12345u;
        return int((state >> 16) % u32(n));
    }
};

}  // namespace

// Each recognizer answers the same for a position and its colour mirror.
TEST(Recognizers, ColourMirrorGetsTheSameAnswer) {
    ensureBitbase();
    // White men besides the king, black men besides the king.
    struct Material { std::vector<int> white, black; } materials[] = {
        {{}, {}}, {{BISHOP}, {}}, {{KNIGHT}, {}}, {{KNIGHT, KNIGHT}, {}}, {{KNIGHT}, {KNIGHT}},
        {{PAWN}, {}}, {{BISHOP, PAWN}, {}}, {{BISHOP, PAWN, PAWN}, {}}, {{BISHOP}, {PAWN}},
        {{BISHOP}, {PAWN, PAWN}}, {{KNIGHT}, {PAWN}}, {{KNIGHT}, {PAWN, PAWN, PAWN}},
        {{BISHOP, BISHOP}, {}}, {{PAWN}, {BISHOP}}, {{PAWN}, {KNIGHT}},
    };
    Board& board = getBoard();
    Lcg random;
    SquareArray squares;
    for (const Material& m : materials) {
        for (int trial = 0; trial < 3000; ++trial) {
            squares.clear();
            auto place = [&](int colour, int piece) {
                for (;;) {
                    const int s = random.next(64);
                    // Pawns are never put on the first or last rank, squares 0 to 7 and 56 to 63.
                    // Such draws, and occupied squares, are simply drawn again.
                    if (piece == PAWN && (s < 8 || s >= 56)) continue;
                    if (squares.piece(s) != NO_PIECE) continue;
                    squares.set(s, colour, piece);
                    return;
                }
            };
            place(WHITE, KING);
            place(BLACK, KING);
            for (int p : m.white) place(WHITE, p);
            for (int p : m.black) place(BLACK, p);
            const int side = random.next(2) ? WHITE : BLACK;
            setupFromSquares(board, side, squares);
            const Answer original = recognize();

            SquareArray mirrored;
            mirrored.clear();
            // s ^ 56 flips the rank and keeps the file, so square 12 becomes 52. colour ^ 3 swaps
            // the colours, as side ^ 3 does for the side to move.
            for (int s = 0; s < 64; ++s)
                if (squares.piece(s) != NO_PIECE)
                    mirrored.set(s ^ 56, squares.colour(s) ^ 3, squares.piece(s));
            setupFromSquares(board, side ^ 3, mirrored);
            const Answer twin = recognize();
            // ASSERT stops at the first difference and reports the trial number; with the fixed
            // seed, the same trial shows the same position again.
            ASSERT_EQ(twin.kind, original.kind) << "trial " << trial;
            ASSERT_EQ(twin.score, original.score) << "trial " << trial;
        }
    }
}
