// The draw rules of the game state, each in both colours: insufficient
// material in every case that counts and its colour-mirrored twin, the
// fifty-move rule at 99 and 100, and threefold repetition where the same
// placement differs in castling rights or in the en-passant square.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/controller.h"
#include "position/board.h"
#include "base/util.h"
#include "tests/cout_capture.h"

namespace {

// Two round trips each that leave the placement as it was, taken by turns so
// that only the placement they start from comes back every time.
struct Trips {
    std::vector<std::string> first, second;
};
const Trips WHITE_KNIGHTS_FIRST = {{"g1f3", "g8f6", "f3g1", "f6g8"}, {"g1h3", "g8h6", "h3g1", "h6g8"}};
const Trips BLACK_KNIGHTS_FIRST = {{"g8f6", "g1f3", "f6g8", "f3g1"}, {"g8h6", "g1h3", "h6g8", "h3g1"}};
const Trips WHITE_ROOK_FIRST = {{"a1a2", "g8f6", "a2a1", "f6g8"}, {"a1b1", "g8h6", "b1a1", "h6g8"}};
const Trips BLACK_ROOK_FIRST = {{"a8a7", "g1f3", "a7a8", "f3g1"}, {"a8b8", "g1h3", "b8a8", "h3g1"}};

std::vector<std::string> movesThenTrips(std::vector<std::string> moves, const Trips& trips, int count) {
    for (int i = 0; i < count; ++i) {
        const std::vector<std::string>& trip = i % 2 == 0 ? trips.first : trips.second;
        moves.insert(moves.end(), trip.begin(), trip.end());
    }
    return moves;
}

struct Row {
    std::string name;
    std::string fen;
    std::vector<std::string> moves;  // coordinate moves after the set-up
    bool drawn;
};

std::vector<Row> rows() {
    return {
        // Insufficient material: a lone king against a lone king, one minor
        // piece or two knights; the twin gives the men to the other colour.
        {"king against king, white to move", "8/8/8/4k3/8/8/8/4K3 w - - 0 1", {}, true},
        {"king against king, black to move", "8/8/8/4k3/8/8/8/4K3 b - - 0 1", {}, true},
        {"white knight against king", "8/8/8/4k3/8/8/8/4KN2 w - - 0 1", {}, true},
        {"black knight against king", "8/8/8/4kn2/8/8/8/4K3 w - - 0 1", {}, true},
        {"white bishop against king", "8/8/8/4k3/8/8/8/3BK3 w - - 0 1", {}, true},
        {"black bishop against king", "8/8/8/4kb2/8/8/8/4K3 w - - 0 1", {}, true},
        {"white knights against king", "8/8/8/4k3/8/8/8/3NKN2 w - - 0 1", {}, true},
        {"black knights against king", "8/8/8/3nkn2/8/8/8/4K3 w - - 0 1", {}, true},
        // Material that does not count, in both colours.
        {"white knights against black knight", "8/8/8/4kn2/8/8/8/3NKN2 w - - 0 1", {}, false},
        {"black knights against white knight", "8/8/8/3nkn2/8/8/8/4KN2 w - - 0 1", {}, false},
        {"bishop against bishop", "8/8/8/4kb2/8/8/8/3BK3 w - - 0 1", {}, false},
        {"white bishop and knight", "8/8/8/4k3/8/8/8/3BKN2 w - - 0 1", {}, false},
        {"black bishop and knight", "8/8/8/3bkn2/8/8/8/4K3 w - - 0 1", {}, false},
        {"white bishops", "8/8/8/4k3/8/8/8/2B1KB2 w - - 0 1", {}, false},
        {"black bishops", "8/8/8/2b1kb2/8/8/8/4K3 w - - 0 1", {}, false},
        {"white pawn", "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1", {}, false},
        {"black pawn", "8/4p3/8/4k3/8/8/8/4K3 w - - 0 1", {}, false},
        {"white rook", "8/8/8/4k3/8/8/8/R3K3 w - - 0 1", {}, false},
        {"black rook", "r7/8/8/4k3/8/8/8/4K3 w - - 0 1", {}, false},

        // The fifty-move rule, set up and reached by a move, for either side.
        {"99 plies, white to move", "8/8/8/4k3/8/8/8/R3K3 w - - 99 60", {}, false},
        {"100 plies, white to move", "8/8/8/4k3/8/8/8/R3K3 w - - 100 60", {}, true},
        {"99 plies, black to move", "r7/8/8/4k3/8/8/8/4K3 b - - 99 60", {}, false},
        {"100 plies, black to move", "r7/8/8/4k3/8/8/8/4K3 b - - 100 60", {}, true},
        {"99th ply by white", "8/8/8/4k3/8/8/8/R3K3 w - - 98 60", {"a1a2"}, false},
        {"100th ply by white", "8/8/8/4k3/8/8/8/R3K3 w - - 99 60", {"a1a2"}, true},
        {"99th ply by black", "r7/8/8/4k3/8/8/8/4K3 b - - 98 60", {"a8a7"}, false},
        {"100th ply by black", "r7/8/8/4k3/8/8/8/4K3 b - - 99 60", {"a8a7"}, true},

        // Repetition: the rook's trip costs a castling right, so the first
        // placement counts apart from the ones after it.
        {"white castling right lost, third occurrence by key", "r3k1nr/8/8/8/8/8/8/R3K3 w Qkq - 0 1",
         movesThenTrips({}, WHITE_ROOK_FIRST, 2), false},
        {"white castling right lost, third occurrence", "r3k1nr/8/8/8/8/8/8/R3K3 w Qkq - 0 1",
         movesThenTrips({}, WHITE_ROOK_FIRST, 3), true},
        {"black castling right lost, third occurrence by key", "r3k3/8/8/8/8/8/8/R3K1NR b KQq - 0 1",
         movesThenTrips({}, BLACK_ROOK_FIRST, 2), false},
        {"black castling right lost, third occurrence", "r3k3/8/8/8/8/8/8/R3K1NR b KQq - 0 1",
         movesThenTrips({}, BLACK_ROOK_FIRST, 3), true},
        // Repetition: after a double step that a pawn could take en passant
        // the position differs from the same placement without that chance.
        {"black double step white could take, third occurrence by key", "4k1n1/3p4/8/4P3/8/8/8/4K1N1 b - - 0 1",
         movesThenTrips({"d7d5"}, WHITE_KNIGHTS_FIRST, 2), false},
        {"black double step white could take, third occurrence", "4k1n1/3p4/8/4P3/8/8/8/4K1N1 b - - 0 1",
         movesThenTrips({"d7d5"}, WHITE_KNIGHTS_FIRST, 3), true},
        {"white double step black could take, third occurrence by key", "4k1n1/8/8/8/3p4/8/4P3/4K1N1 w - - 0 1",
         movesThenTrips({"e2e4"}, BLACK_KNIGHTS_FIRST, 2), false},
        {"white double step black could take, third occurrence", "4k1n1/8/8/8/3p4/8/4P3/4K1N1 w - - 0 1",
         movesThenTrips({"e2e4"}, BLACK_KNIGHTS_FIRST, 3), true},
        // A double step that no pawn can take gives no en-passant chance: the
        // position is the same as the later ones without the square.
        {"black double step nobody can take", "4k1n1/3p4/8/8/8/8/8/4K1N1 b - - 0 1",
         movesThenTrips({"d7d5"}, WHITE_KNIGHTS_FIRST, 2), true},
        {"white double step nobody can take", "4k1n1/8/8/8/8/8/4P3/4K1N1 w - - 0 1",
         movesThenTrips({"e2e4"}, BLACK_KNIGHTS_FIRST, 2), true},
        {"black double step nobody can take, twice only", "4k1n1/3p4/8/8/8/8/8/4K1N1 b - - 0 1",
         movesThenTrips({"d7d5"}, WHITE_KNIGHTS_FIRST, 1), false},
    };
}

}  // namespace

TEST(GameStateDrawRules, EveryRuleInBothColours) {
    Controller& controller = getController();
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        {
            CoutCapture quiet;
            controller.executeCommand("new");
            controller.executeCommand("sb " + row.fen);
        }
        ASSERT_NE(controller.gameState & WAIT_MV, 0) << "set-up refused: " << row.fen;
        for (const std::string& move : row.moves) {
            ASSERT_EQ(controller.gameState & GAMOV, 0) << "over before " << move;
            controller.executeCommand("m " + move);
        }
        EXPECT_EQ(controller.gameState & (GAMOV | REM), row.drawn ? (GAMOV | REM) : 0);
    }
    CoutCapture quiet;
    controller.executeCommand("new");
}
