// The draw rules of the game state, each in both colours: insufficient
// material in every case that counts and its colour-mirrored twin, the
// fifty-move rule at 99 and 100, and threefold repetition where the same
// placement differs in castling rights or in the en-passant square. Then the
// repetition window across a side switch, for the game and for the search,
// and the same draws as the console and the protocol show them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/util.h"
#include "control/controller.h"
#include "position/board.h"
#include "tests/console_session.h"
#include "tests/cout_capture.h"
#include "tests/search_fixture.h"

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
        // A pawn beside the square whose capture would expose its own king
        // gives no en-passant chance either: pinned, or with the two pawns
        // gone from the king's rank.
        {"white double step, black capturer pinned", "6n1/8/8/4B3/3p4/8/4P3/k3K1N1 w - - 0 1",
         movesThenTrips({"e2e4"}, BLACK_KNIGHTS_FIRST, 2), true},
        {"white double step, capture opens black's rank", "6n1/8/8/8/k2p3R/8/4P3/4K1N1 w - - 0 1",
         movesThenTrips({"e2e4"}, BLACK_KNIGHTS_FIRST, 2), true},
        {"black double step, white capturer pinned", "4k1nb/3p4/8/4P3/8/8/8/K5N1 b - - 0 1",
         movesThenTrips({"d7d5"}, WHITE_KNIGHTS_FIRST, 2), true},
        {"black double step, capture opens white's rank", "4k1n1/3p4/8/K3P2r/8/8/8/6N1 b - - 0 1",
         movesThenTrips({"d7d5"}, WHITE_KNIGHTS_FIRST, 2), true},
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

namespace {

// Console lines after a set-up and whether the game is drawn after the last;
// it must not be over before.
struct LinesRow {
    std::string name;
    std::string fen;
    std::vector<std::string> lines;
    bool drawn;
};

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// The black knight's trip b1-c3-b1 with the side switched back to black
// after each move: the same placement comes back with the other side to move.
const char* const SWITCHED_KNIGHT = "6k1/8/8/p7/P7/8/8/1n2K1N1 b - - 0 1";
const std::vector<std::string> SWITCHED_TRIPS = {"m b1c3", "dd S", "m c3b1", "dd S", "m b1c3", "dd S", "m c3b1"};

std::vector<std::string> joined(std::vector<std::string> lines, const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

}  // namespace

// A side switch ("dd S", which the protocol's "white" and "black" run)
// writes no record entry, so before it every second entry has the other side
// to move: the repetition window starts anew at the switch. Taking back the
// move before a switch takes the switch back too, and the window before it
// counts again.
TEST(GameStateDrawRules, SideSwitchStartsTheRepetitionWindowAnew) {
    const std::vector<LinesRow> rows = {
        {"the same placement with the other side to move", SWITCHED_KNIGHT, SWITCHED_TRIPS, false},
        {"a third occurrence after the switch", START,
         {"m g1f3", "dd S", "m f3g1", "m g8f6", "m g1f3", "m f6g8", "m f3g1", "m g8f6", "m g1f3", "m f6g8"},
         true},
        {"a third occurrence across a switch that was taken back", START,
         {"m g1f3", "m g8f6", "dd S", "undo", "m g8f6", "m f3g1", "m f6g8", "m g1f3", "m g8f6", "m f3g1",
          "m f6g8"},
         true},
        {"taken back across the later of two switches", SWITCHED_KNIGHT,
         joined(SWITCHED_TRIPS, {"undo", "undo", "m b1c3", "m g1h3", "m c3b1", "m h3g1"}), false},
    };
    Controller& controller = getController();
    for (const LinesRow& row : rows) {
        SCOPED_TRACE(row.name);
        CoutCapture quiet;
        controller.executeCommand("sb " + std::string(row.fen));
        ASSERT_NE(controller.gameState & WAIT_MV, 0) << "set-up refused: " << row.fen;
        for (const std::string& line : row.lines) {
            ASSERT_EQ(controller.gameState & GAMOV, 0) << "over before " << line;
            controller.executeCommand(line);
        }
        EXPECT_EQ(controller.gameState & (GAMOV | REM), row.drawn ? (GAMOV | REM) : 0);
    }
    CoutCapture quiet;
    controller.executeCommand("new");
}

// After a side switch the search finds in the position what it finds in the
// same position set up fresh: no move of it repeats a position from before
// the switch.
TEST(SearchRepetition, SideSwitchStartsTheWindowAnew) {
    using search_fixture::SearchFixture;
    using search_fixture::SearchRun;
    Controller& controller = getController();
    SearchFixture f;
    {
        CoutCapture quiet;
        controller.executeCommand("sb r2qk3/8/8/8/8/5N2/8/7K w - - 1 1");
    }
    const SearchRun fresh = f.think(6, 1000000, nullptr, false);
    {
        CoutCapture quiet;
        controller.executeCommand("sb r2qk3/8/8/8/8/8/8/6NK w - - 0 1");
        controller.executeCommand("m g1f3");
        controller.executeCommand("dd S");
    }
    const SearchRun switched = f.think(6, 1000000, nullptr, false);
    EXPECT_NE(switched.best.toCoordinates(), "f3g1");
    EXPECT_EQ(switched.best.toCoordinates(), fresh.best.toCoordinates());
    EXPECT_EQ(switched.score, fresh.score);
    EXPECT_EQ(switched.depth, fresh.depth);
    CoutCapture quiet;
    controller.executeCommand("new");
}

// The knight's trips after a side switch at the console: never a draw.
TEST(ConsoleDraw, SideSwitchIsNoRepetition) {
    tavi_test::ScratchDirectory dir("switch-draw");
    const std::vector<std::string> lines = joined({"sb " + std::string(SWITCHED_KNIGHT)}, SWITCHED_TRIPS);
    const std::vector<std::string> r = tavi_test::consoleSession(dir, lines);
    ASSERT_EQ(r.size(), lines.size() + 1);
    EXPECT_EQ(tavi_test::firstReplyWith(r, "GAME OVER"), 0) << r[lines.size()];
}

// The same trips under the protocol, with "black" switching the side: the
// engine claims no draw and answers with a move.
TEST(ProtocolDraw, SideSwitchIsNoRepetition) {
    tavi_test::ScratchDirectory dir("switch-draw-xboard");
    tavi_test::TaviProcess engine(dir.path, {"-xboard"});
    engine.readUntil("#Board ready\n");
    // Forced, the engine only takes the lines in until "go".
    for (const char* line : {"protover 2", "force", "setboard 6k1/8/8/p7/P7/8/8/1n2K1N1 b - - 0 1",
                             "usermove b1c3", "black", "usermove c3b1", "black", "usermove b1c3", "black",
                             "usermove c3b1", "st 1", "go"})
        engine.sendLine(line);
    for (;;) {
        const std::string line = engine.readUntil("\n");
        ASSERT_NE(line, "1/2-1/2\n");
        if (line.rfind("move ", 0) == 0) break;
    }
    engine.sendLine("quit");
    EXPECT_EQ(engine.finish(), 0);
}

// At the console: a white double step beside a black pawn, three trips of
// the knights, and the first "GAME OVER  REMIS" after the ninth move where
// black's capture onto the square is illegal, after the tenth where it is
// legal. With the bishop on f6 black's first knight move takes it, so the
// position after the double step never comes back and the first draw is
// after the tenth; with the bishop on e5 the pin stays.
TEST(ConsoleDraw, EnPassantSquareCountsOnlyWithALegalCapture) {
    struct Case {
        const char* fen;
        int drawnAfterMove;
    } cases[] = {
        {"6n1/8/8/8/k2p3R/8/4P3/4K1N1 w - - 0 1", 9},   // the capture opens black's rank
        {"6n1/8/5B2/8/3p4/8/4P3/k3K1N1 w - - 0 1", 10},  // the pinning bishop is taken
        {"6n1/8/8/8/3p4/8/4P3/k3K1N1 w - - 0 1", 10},   // the capture is legal
        {"6n1/8/8/4B3/3p4/8/4P3/k3K1N1 w - - 0 1", 9},   // the capturer stays pinned
    };
    tavi_test::ScratchDirectory dir("en-passant-draw");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        std::vector<std::string> lines = {"sb " + std::string(c.fen), "m e2e4"};
        for (int trip = 0; trip < 3; ++trip)
            for (const char* move : {"m g8f6", "m g1f3", "m f6g8", "m f3g1"}) lines.push_back(move);
        const std::vector<std::string> r = tavi_test::consoleSession(dir, lines);
        ASSERT_EQ(r.size(), lines.size() + 1);
        // Line 1 is the set-up, so move n is line n + 1.
        const int first = tavi_test::firstReplyWith(r, "GAME OVER  REMIS");
        EXPECT_EQ(first - 1, c.drawnAfterMove);
    }
}
