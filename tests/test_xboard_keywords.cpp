// Each of the protocol's 25 keywords in a short session through the
// protocol's line handler, in protocol mode: what it changes is checked
// against what stood before it (the defaults, or a state set up to differ),
// and the clock keywords against the budget the next engine search gets. The
// keywords that do nothing must do nothing, and be known.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/line_reader.h"
#include "control/controller.h"
#include "control/xboard.h"
#include "position/board.h"
#include "search/search.h"
#include "tests/search_fixture.h"
#include "tests/tavi_process.h"

namespace {

using tavi_test::hasThinkingLine;
using tavi_test::isCoordinateMove;

// The exact reply that protover 2 must print, compared byte for byte. It announces the optional
// protocol features the engine takes part in.
const char* const FEATURE_LINE =
    "feature playother=1 sigint=0 time=1 setboard=1 analyze=1 myname=\"Tavi 0.19 QV by Jorun Kelvaster\" done=1\n";
const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The move line of a reply, or empty.
std::string movePrinted(const std::string& output) {
    // Returns what follows the first line that begins with "move" and a blank. rfind from position
    // 0 only tests the prefix and never searches further into the line.
    for (const std::string& line : tavi_test::splitLines(output))
        if (line.rfind("move ", 0) == 0) return line.substr(5);
    // An empty result means no move line was printed, which the analyze row relies on.
    return "";
}

// Drives the process-wide controller and protocol objects. Each test must therefore restore the
// configuration and input poll it changes before the next test runs.
class XBoardKeywords : public ::testing::Test {
protected:
    // Saves the three configuration fields that rows change before switching to protocol mode, so
    // TearDown can restore them whatever a row did.
    void SetUp() override {
        controller = &getController();
        board = controller->board;
        Config& config = getConfig();
        saved = {config.xboardMode, config.ponder, config.post};
        config.xboardMode = 1;
        // Every search stops at its first time check, as if the GUI's next
        // line had come; its time limit stays behind in the search record.
        controller->search->setInputPoll(&search_fixture::inputAlwaysWaiting);
    }
    // Restores the saved fields and the real input poll before the final reset. The cast names the
    // bool() form of inputWaiting, which picks that form if the name is overloaded.
    void TearDown() override {
        Config& config = getConfig();
        config.xboardMode = saved.xboardMode;
        config.ponder = saved.ponder;
        config.post = saved.post;
        controller->search->setInputPoll(static_cast<bool (*)()>(&inputWaiting));
        reset();
    }

    // A fresh game and clock, the protocol idle with the engine on black, no
    // pondering, posting on.
    void reset() {
        // Both flags are set here on every reset because the hard, easy, post and nopost rows
        // change them.
        getConfig().ponder = false;
        getConfig().post = true;
        search_fixture::resetProtocolGame(*controller);
    }

    // What the protocol prints for the lines.
    std::string lines(const std::vector<std::string>& text) {
        // Captures all standard output printed while the handler is fed the lines one at a time.
        testing::internal::CaptureStdout();
        for (const std::string& line : text) getXBoardInterface().handleLine(line);
        return testing::internal::GetCapturedStdout();
    }

    // timeLimit holds seconds: scaled by 1000 and rounded, st 7 gives 7.0 and so 7000, comparable
    // with the controller's millisecond fields.
    std::int64_t budgetOfLastSearch() const { return std::llround(controller->search->timeLimit * 1000.0); }

    // Set in SetUp to the controller singleton and its own board, so moves the protocol makes show
    // up through board.
    Controller* controller = nullptr;
    Board* board = nullptr;
    // The configuration values from before the test, which TearDown puts back.
    struct {
        std::int32_t xboardMode;
        bool ponder, post;
    } saved{};
};

}  // namespace

TEST_F(XBoardKeywords, EachKeywordChangesWhatItShould) {
    XBoardInterface& xboard = getXBoardInterface();
    // The 25 keywords, each under its own text, and nothing else.
    const char* const keywords[] = {"xboard", "usermove", "new",      "quit",     "playother", "protover", "white",
                                    "black",  "st",       "level",    "time",     "otim",      "force",    "go",
                                    "setboard", "accepted", "random", "hard",     "easy",      "post",     "nopost",
                                    "analyze", "undo",    "hint",     "exit"};
    // The command table must hold exactly these 25 entries, so a keyword added without a row here
    // fails the size check.
    EXPECT_EQ(xboard.commands.size(), std::size(keywords));
    for (const char* k : keywords) {
        // Each entry's own keyword text must equal its map key, which catches a handler registered
        // under the wrong name.
        const auto found = xboard.commands.find(k);
        ASSERT_NE(found, xboard.commands.end()) << k;
        EXPECT_STREQ(found->second->keyword, k);
    }
    Controller& c = *controller;
    Board& b = *board;
    // The start key is taken right after a reset, so rows can check that a keyword left the board
    // at the initial position or brought it back there.
    const u32 startKey = [&] {
        reset();
        return b.hashKey;
    }();
    // Each row resets and replays its before lines. Only the session's output reaches check, so
    // output from the setup lines never counts.
    const struct {
        const char* keyword;
        std::vector<std::string> before;  // lines that set the scene
        std::vector<std::string> session;  // the keyword's line, and a line that shows its effect
        std::function<void(const std::string& output)> check;
    } rows[] = {
        {"xboard", {"new"}, {"xboard"},
         [&](const std::string& out) {
             // xboard only enters protocol mode: it prints nothing and the board stays at the
             // start.
             EXPECT_EQ(out, "");
             EXPECT_EQ(xboard.state, XBoardInterface::NEW_GAME);
             EXPECT_EQ(b.hashKey, startKey);
         }},
        {"usermove", {"new"}, {"usermove e2e4"},
         [&](const std::string& out) {
             // historyEntry(0) is the game's first move. Game ply 2 means the engine's reply was
             // made as well.
             EXPECT_EQ(b.historyEntry(0).move.toCoordinates(), "e2e4");
             EXPECT_TRUE(isCoordinateMove(movePrinted(out))) << out;  // the engine answers as black
             EXPECT_EQ(b.gamePly(), 2);
             EXPECT_EQ(xboard.state, XBoardInterface::WAITING);
         }},
        {"a bare move", {"new"}, {"e2e4"},
         [&](const std::string& out) {
             // A legal move sent without a keyword is played just as usermove plays it.
             EXPECT_EQ(b.historyEntry(0).move.toCoordinates(), "e2e4");
             EXPECT_TRUE(isCoordinateMove(movePrinted(out))) << out;
             EXPECT_EQ(xboard.state, XBoardInterface::WAITING);
         }},
        {"new", {"new", "force", "e2e4", "black", "time 1234"}, {"new"},
         [&](const std::string&) {
             // Everything the before lines changed is undone: the forced move, black's side
             // switch, and the time 1234 value, which goes back to the default of 300000.
             EXPECT_EQ(b.hashKey, startKey);
             EXPECT_EQ(b.gamePly(), 0);
             EXPECT_EQ(xboard.state, XBoardInterface::NEW_GAME);
             EXPECT_EQ(xboard.engineSide, BLACK);
             EXPECT_EQ(c.timeLeft, 300000);
         }},
        {"quit", {"new"}, {"quit"},
         [&](const std::string& out) {
             EXPECT_EQ(out, "");
             // quit only marks the state. It prints nothing and the test process goes on.
             EXPECT_EQ(xboard.state, XBoardInterface::QUIT);
         }},
        {"playother", {"new", "force", "e2e4"}, {"playother"},
         [&](const std::string& out) {
             // After force and e2e4 black is to move. playother gives the engine white, the side
             // not to move, so it prints nothing and waits.
             EXPECT_EQ(out, "") << "black is to move, the engine plays white";
             EXPECT_EQ(xboard.engineSide, WHITE);
             EXPECT_EQ(xboard.state, XBoardInterface::PLAYING);
         }},
        {"protover", {"new"}, {"protover 2"}, [&](const std::string& out) { EXPECT_EQ(out, FEATURE_LINE); }},
        {"white", {"new", "force", "e2e4", "black"}, {"white"},
         [&](const std::string& out) {
             EXPECT_EQ(out, "");
             // white gives the move to white and the engine black without taking back e2e4, so
             // game ply stays 1.
             EXPECT_EQ(b.sideToMove, WHITE);
             EXPECT_EQ(xboard.engineSide, BLACK);
             EXPECT_EQ(b.gamePly(), 1);
         }},
        {"black", {"new", "force"}, {"black"},
         [&](const std::string& out) {
             EXPECT_EQ(out, "");
             // On a new game, black sets black to move at ply 0 and gives the engine the other
             // side, white.
             EXPECT_EQ(b.sideToMove, BLACK);
             EXPECT_EQ(xboard.engineSide, WHITE);
             EXPECT_EQ(b.gamePly(), 0);
         }},
        {"st", {"new"}, {"st 7", "go"},
         [&](const std::string& out) {
             // st selects clock mode 0. The search's budget is the full 7 seconds, with nothing
             // held back.
             EXPECT_EQ(c.clockMode, 0);
             EXPECT_EQ(c.baseTime, 7000);
             EXPECT_TRUE(isCoordinateMove(movePrinted(out))) << out;
             EXPECT_EQ(budgetOfLastSearch(), 7000);
         }},
        {"level", {"new"}, {"level 13 2:30 4", "go"},
         [&](const std::string& out) {
             // level reads moves per control, base time as minutes:seconds (2:30 is 150000 ms) and
             // the increment in seconds (4 is 4000 ms).
             EXPECT_EQ(c.movesPerControl, 13);
             EXPECT_EQ(c.baseTime, 150000);
             EXPECT_EQ(c.increment, 4000);
             EXPECT_EQ(c.clockMode, 1);
             EXPECT_TRUE(isCoordinateMove(movePrinted(out))) << out;
             // (150000 - 6200) / 13 + 4000 = 15061, and a tenth more at the
             // start of the game; the period has one move less to go.
             EXPECT_EQ(budgetOfLastSearch(), 16567);
             EXPECT_EQ(c.movesToGo, 12);
         }},
        {"level during a game", {"new", "force", "e2e4", "playother"}, {"level 13 2:30 4"},
         [&](const std::string& out) {
             // While the engine is playing, level is refused with an error line, and the time
             // control keeps its defaults of 40 moves, 300000 ms and no increment.
             EXPECT_EQ(out, "Error (level? I'm already running!): level\n");
             EXPECT_EQ(c.movesPerControl, 40);
             EXPECT_EQ(c.baseTime, 300000);
             EXPECT_EQ(c.increment, 0);
         }},
        {"time", {"new"}, {"time 80000", "go"},
         [&](const std::string& out) {
             // time is in centiseconds: 80000 becomes the 800000 ms that the budget formula below
             // starts from.
             EXPECT_TRUE(isCoordinateMove(movePrinted(out))) << out;
             // (800000 - 6200) / 40 = 19845, and a tenth more.
             EXPECT_EQ(budgetOfLastSearch(), 21829);
         }},
        {"otim", {"new", "time 80000"}, {"otim 1000", "go"},
         [&](const std::string& out) {
             // otim records only the opponent's clock, so the budget equals the time row's, since
             // the engine's own time is 80000 in both.
             EXPECT_TRUE(isCoordinateMove(movePrinted(out))) << out;
             EXPECT_EQ(budgetOfLastSearch(), 21829) << "the opponent's clock is not the engine's";
         }},
        {"force", {"new"}, {"force", "e2e4"},
         [&](const std::string& out) {
             // In force mode moves are only played: the board advances one ply, the state stays
             // idle and nothing is printed.
             EXPECT_EQ(out, "") << "no answer to the move";
             EXPECT_EQ(xboard.state, XBoardInterface::IDLE);
             EXPECT_EQ(b.gamePly(), 1);
         }},
        {"go", {"new"}, {"go"},
         [&](const std::string& out) {
             // go on a new game gives the engine the side to move, white. The printed move must be
             // the one now first in the game history.
             EXPECT_EQ(xboard.engineSide, WHITE);
             EXPECT_EQ(movePrinted(out), b.historyEntry(0).move.toCoordinates()) << out;
             EXPECT_EQ(b.gamePly(), 1);
             EXPECT_EQ(xboard.state, XBoardInterface::WAITING);
         }},
        {"setboard", {"new"}, {"setboard 4k3/8/8/8/8/8/8/R3K3 b Q - 3 30"},
         [&](const std::string&) {
             // The FEN's fields land in the board: black to move, white's queen-side right only,
             // fifty-move counter 3 and game ply 29. whiteTotal 2 counts the king and the rook.
             EXPECT_EQ(b.sideToMove, BLACK);
             EXPECT_EQ(b.castlingRights, CASTLE_WQ);
             EXPECT_EQ(b.fiftyMoveCounter, 3);
             EXPECT_EQ(b.gamePly(), 29);
             EXPECT_EQ(b.pieceCounters.whiteTotal, 2);
             EXPECT_EQ(xboard.state, XBoardInterface::NEW_GAME);
         }},
        {"accepted", {"new"}, {"accepted setboard"},
         [&](const std::string& out) {
             // accepted only acknowledges a feature and changes nothing.
             EXPECT_EQ(out, "");
             EXPECT_EQ(xboard.state, XBoardInterface::NEW_GAME);
         }},
        {"random", {"new"}, {"random"},
         [&](const std::string& out) {
             // random is known but does nothing: no output, and the board stays at the start.
             EXPECT_EQ(out, "");
             EXPECT_EQ(xboard.state, XBoardInterface::NEW_GAME);
             EXPECT_EQ(b.hashKey, startKey);
         }},
        {"hard", {"new", "easy"}, {"hard"}, [&](const std::string&) { EXPECT_TRUE(getConfig().ponder); }},
        {"easy", {"new", "hard"}, {"easy"}, [&](const std::string&) { EXPECT_FALSE(getConfig().ponder); }},
        {"post", {"new", "nopost"}, {"post", "go"},
         [&](const std::string& out) {
             // post turns posting back on, so the search after go prints thinking lines.
             EXPECT_TRUE(getConfig().post);
             EXPECT_TRUE(hasThinkingLine(out)) << out;
         }},
        {"nopost", {"new", "post"}, {"nopost", "go"},
         [&](const std::string& out) {
             // With posting off the search still answers with a move but prints no thinking line.
             EXPECT_FALSE(getConfig().post);
             EXPECT_TRUE(isCoordinateMove(movePrinted(out))) << out;
             EXPECT_FALSE(hasThinkingLine(out)) << out;
         }},
        {"analyze", {"new"}, {"analyze"},
         [&](const std::string& out) {
             // analyze searches without playing: thinking lines appear, no move line, and the
             // board keeps the start key.
             EXPECT_EQ(xboard.state, XBoardInterface::ANALYZING);
             EXPECT_TRUE(hasThinkingLine(out)) << out;
             EXPECT_EQ(movePrinted(out), "") << "analysis makes no move";
             EXPECT_EQ(b.hashKey, startKey);
         }},
        {"undo", {"new", "force", "e2e4"}, {"undo"},
         [&](const std::string&) {
             // undo takes back the forced e2e4 completely, so key, ply and side to move are the
             // start's again.
             EXPECT_EQ(b.hashKey, startKey);
             EXPECT_EQ(b.gamePly(), 0);
             EXPECT_EQ(b.sideToMove, WHITE);
         }},
        {"hint", {"new", "go"}, {"hint"},
         [&](const std::string& out) {
             // hint needs the ponder move left by the earlier go's search. The ASSERT ends this
             // row's check if there is none. The hint prints that move in coordinates.
             ASSERT_TRUE(c.search->ponderMoveValid);
             EXPECT_EQ(out, "Hint: " + c.search->ponderMove.toCoordinates() + "\n");
         }},
        {"exit", {"new", "analyze"}, {"exit", "e2e4"},
         [&](const std::string& out) {
             // exit leaves analysis for idle, so the following move is only played, with no
             // thinking printed after it.
             EXPECT_EQ(xboard.state, XBoardInterface::IDLE);
             EXPECT_FALSE(hasThinkingLine(out)) << "no analysis after the move";
             EXPECT_EQ(b.gamePly(), 1);
         }},
    };
    // Each row starts from reset, so no row depends on another's state. SCOPED_TRACE names the row
    // in any failure.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.keyword);
        reset();
        lines(row.before);
        row.check(lines(row.session));
    }
}
