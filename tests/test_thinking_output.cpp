#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "control/controller.h"
#include "control/xboard.h"
#include "position/hash.h"
#include "cout_capture.h"
#include "search_fixture.h"

using namespace search_fixture;

namespace {

Move moveOf(Board& b, const std::string& text) {
    b.generateMoves(0, true);
    const int from = (text[0] - 'a') + 8 * ('8' - text[1]);
    const int to = (text[2] - 'a') + 8 * ('8' - text[3]);
    return b.plyLists[0].findMove(from, to, QUEEN);
}

// Puts a line of coordinate moves into PV row 0 (searched cells).
void setLine(SearchFixture& f, const std::vector<std::string>& line) {
    Search& s = *f.search;
    int made = 0;
    for (const std::string& text : line) {
        const Move m = moveOf(f.board, text);
        ASSERT_FALSE(m.isNull()) << text;
        s.pv[0][made] = PvEntry{m, PV_SEARCHED};
        f.board.makeMove(m);
        ++made;
    }
    s.pvLength[0] = made;
    for (; made > 0; --made) f.board.unmakeMove();
}

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

}  // namespace

// Both forms of every thinking line of one fixed-depth search, with the
// statistics block and the score line of the console form.
TEST(ThinkingOutput, GoldenLinesOfAFixedDepthSearch) {
    SearchFixture f;
    ASSERT_TRUE(f.setup("2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - -"));
    f.think(3);
    EXPECT_EQ(f.console.str(),
              " 1    0.00  -5.67         1 1.Rfe1 gxf6 \n"
              " 1    0.00  -4.99         5 1.Rf2! gxf6 \n"
              " 1    0.00  -4.79         9 1.Rae1 gxf6 \n"
              " 1    0.00  -4.67        15 1.Qf3 gxf6 \n"
              " 1    0.00  -4.28        16 1.Qe3 gxf6 \n"
              " 1    0.00  -2.24        43 1.Nxc6!! \n"
              " 1.   0.00  -2.24        62 1.Nxc6 \n"
              " 2    0.00  -2.24        69 1.Nxc6 Rxc6 \n"
              " 2.   0.00  -2.24       246 1.Nxc6 Rxc6 \n"
              " 3    0.00  -2.28       347 1.Nxc6 Rxc6 2.Nh7 \n"
              " 3    0.00  -2.11      2768 1.Nh5 g6 2.Nf6 Nxe5 3.dxe5 \n"
              " 3+   0.00  -1.79      2947 1.Ne8 \n"
              " 3    0.00   0.40      3040 1.Ne8!! Qxe5 2.dxe5 Rxe8 \n"
              " 3.   0.00   0.40      3098 1.Ne8 Qxe5 2.dxe5 Rxe8 \n"
              "\n"
              "Nodes ................... = 7384 (58.04% in Q-Search)\n"
              "Hashentries found ....... = 239 (7.71%)\n"
              "Beta-cutoffs on 1.move .. = 94.19%\n"
              "Lazy exits in eval ...... = 2974\n"
              "Extensions:   check = 218, exchange = 23, matethread = 0\n"
              "              single move = 61, ex.ful.prun.= 859\n"
              "\n"
              "TIME USED           = 0.00 (nodes/sec = 0)\n"
              "SCORE               = 40, MOVE = f6e8 (PONDER-MOVE = d6e5)\n");
    EXPECT_EQ(f.protocol.str(),
              "1 -567 0 1 Rfe1 gxf6 \n"
              "1 -499 0 5 Rf2 gxf6 \n"
              "1 -479 0 9 Rae1 gxf6 \n"
              "1 -467 0 15 Qf3 gxf6 \n"
              "1 -428 0 16 Qe3 gxf6 \n"
              "1 -224 0 43 Nxc6 \n"
              "1 -224 0 62 Nxc6 \n"
              "2 -224 0 69 Nxc6 Rxc6 \n"
              "2 -224 0 246 Nxc6 Rxc6 \n"
              "3 -228 0 347 Nxc6 Rxc6 Nh7 \n"
              "3 -211 0 2768 Nh5 g6 Nf6 Nxe5 dxe5 \n"
              "3 -179 0 2947 Ne8 \n"
              "3 40 0 3040 Ne8 Qxe5 dxe5 Rxe8 \n"
              "3 40 0 3098 Ne8 Qxe5 dxe5 Rxe8 \n");
}

// Time columns, move numbers, the 79-column wrap with its 28-blank indent,
// and the position and ply list 0 left as they were.
TEST(ThinkingOutput, LongLineWrapsAndNumbersMoves) {
    SearchFixture f;
    ASSERT_TRUE(f.setup(START));
    setLine(f, {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6", "b5a4", "g8f6", "e1g1", "f8e7", "f1e1", "b7b5",
                "a4b3", "d7d6", "c2c3", "e8g8"});
    Search& s = *f.search;
    s.startTime = 0;
    fakeNow = 1234;
    s.nodes = 12345;
    s.lastPrintedScore = 100000;
    f.board.generateMoves(0, true);
    const PlyMoveList before = f.board.plyLists[0];
    const u32 key = f.board.hashKey;
    EXPECT_EQ(s.printSearchInfo(5, 35, true, false, false), 35);
    EXPECT_EQ(f.console.str(),
              " 5.   1.23   0.35     12345 1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4 Nf6 5.O-O Be7 \n"
              "                            6.Re1 b5 7.Bb3 d6 8.c3 O-O \n");
    EXPECT_EQ(f.protocol.str(), "5 35 123 12345 e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O Be7 Re1 b5 Bb3 d6 c3 O-O \n");
    EXPECT_EQ(s.lastPrintedScore, 35);
    EXPECT_EQ(f.board.hashKey, key);
    EXPECT_EQ(f.board.plyLists[0].count, before.count);
    for (int i = 0; i < before.count; ++i) {
        EXPECT_TRUE(f.board.plyLists[0].moves[i].sameWord(before.moves[i]));
        EXPECT_EQ(f.board.plyLists[0].scores[i], before.scores[i]);
    }
}

// The protocol line reaches the GUI in one piece: standard output flushes
// after every output operation, and each flush is a write to the GUI's pipe.
TEST(ThinkingOutput, ProtocolLineLeavesInOneWrite) {
    struct WriteCounter : std::stringbuf {
        int writes = 0;
        std::size_t flushed = 0;
        int sync() override {
            if (str().size() > flushed) ++writes;
            flushed = str().size();
            return 0;
        }
    } counter;
    std::ostream protocol(&counter);
    protocol.setf(std::ios::unitbuf);
    SearchFixture f;
    ASSERT_TRUE(f.setup(START));
    setLine(f, {"e2e4", "e7e5", "g1f3"});
    f.streams.protocolForm = &protocol;
    f.search->startTime = 0;
    f.search->nodes = 7;
    f.search->printSearchInfo(3, 20, true, false, false);
    EXPECT_EQ(counter.str(), "3 20 0 7 e4 e5 Nf3 \n");
    EXPECT_EQ(counter.writes, 1);
}

// Markers of the line kinds, jump marks over the last printed score, black's
// first move numbered "1...", and a fail-low line cut after its first move.
TEST(ThinkingOutput, MarkersJumpsAndBlackToMove) {
    struct Case {
        bool final, failLow, failHigh;
        int previous, score;
        const char* expected;
    };
    const Case cases[] = {
        {false, false, false, 0, 50, " 2    0.00   0.50         0 1...e5 2.Nf3 \n"},
        {false, false, true, 0, 51, " 2+   0.00   0.51         0 1...e5! 2.Nf3 \n"},
        {false, true, false, 0, 151, " 2-   0.00   1.51         0 1...e5!! \n"},
        {true, false, false, 100, -20, " 2.   0.00  -0.20         0 1...e5 2.Nf3 \n"},
    };
    for (const Case& c : cases) {
        SearchFixture f;
        ASSERT_TRUE(f.setup("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"));
        setLine(f, {"e7e5", "g1f3"});
        f.search->lastPrintedScore = c.previous;
        f.search->printSearchInfo(2, c.score, c.final, c.failLow, c.failHigh);
        EXPECT_EQ(f.console.str(), c.expected);
    }
}

// A line that ends early goes on with the table's moves.
TEST(ThinkingOutput, LineIsLengthenedFromTheTable) {
    SearchFixture f;
    ASSERT_TRUE(f.setup(START));
    Board& b = f.board;
    setLine(f, {"e2e4"});
    b.makeMove(moveOf(b, "e2e4"));
    storeEntry(b, 48, int(EXACT), 0, moveOf(b, "e7e5"));
    b.unmakeMove();
    f.search->lastPrintedScore = 100000;
    f.search->printSearchInfo(1, 0, true, false, false);
    EXPECT_EQ(f.console.str(), " 1.   0.00   0.00         0 1.e4 e5 \n");
    EXPECT_EQ(f.search->pv[0][1].tag, PV_FROM_HASH);
    EXPECT_EQ(f.search->pv[0][1].move.toCoordinates(), "e7e5");
    EXPECT_EQ(f.search->pv[0][2].tag, PV_END);
}

// Move numbers go on from the set-up's move number, for either side to move
// and after moves made since; a new game numbers from 1 as ever.
TEST(ThinkingOutput, MoveNumbersFollowTheSetUpMoveNumber) {
    const struct {
        const char* fen;  // null: a new game
        std::vector<std::string> played, line;
        const char* items;
    } cases[] = {
        {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 20", {}, {"f1b5", "a7a6", "b5a4"},
         "20.Bb5 a6 21.Ba4 "},
        {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 20", {"f1b5"}, {"a7a6", "b5a4"},
         "20...a6 21.Ba4 "},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 20", {}, {"e7e5", "g1f3"},
         "20...e5 21.Nf3 "},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 20", {"e7e5"}, {"g1f3", "b8c6"},
         "21.Nf3 Nc6 "},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", {"e7e5"}, {"g1f3"}, "2.Nf3 "},
        {nullptr, {"e2e4", "e7e5", "g1f3"}, {"b8c6", "f1b5"}, "2...Nc6 3.Bb5 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen ? c.fen : "new game");
        SearchFixture f;
        if (c.fen) {
            ASSERT_TRUE(f.setup(c.fen));
        } else {
            const CoutCapture quiet;
            f.board.newGame();
        }
        for (const std::string& move : c.played) f.board.makeMove(moveOf(f.board, move));
        setLine(f, c.line);
        f.search->lastPrintedScore = 100000;
        f.search->printSearchInfo(1, 0, true, false, false);
        EXPECT_EQ(f.console.str(), std::string(" 1.   0.00   0.00         0 ") + c.items + "\n");
    }
}

// The table's line stops at a repetition within the game since the set-up
// only: keys of a game played before the set-up are no repetition.
TEST(ThinkingOutput, TableLineIgnoresKeysFromBeforeTheSetUp) {
    SearchFixture f;
    Board& b = f.board;
    ASSERT_TRUE(f.setup(START));
    // The earlier game comes back to the start position.
    for (const char* move : {"g1f3", "g8f6", "f3g1", "f6g8"}) b.makeMove(moveOf(b, move));
    ASSERT_TRUE(f.setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 4 3"));
    ASSERT_EQ(b.keyHistory[0], b.hashKey);
    storeEntry(b, 48, int(EXACT), 0, moveOf(b, "e2e4"));
    f.search->resetPV(0);
    f.search->lastPrintedScore = 100000;
    f.search->printSearchInfo(1, 0, true, false, false);
    EXPECT_EQ(f.console.str(), " 1.   0.00   0.00         0 3.e4 \n");
    // The same return within this game, to the set-up position itself, is one.
    for (const char* move : {"g1f3", "g8f6", "f3g1", "f6g8"}) b.makeMove(moveOf(b, move));
    f.console.str("");
    f.search->printSearchInfo(1, 0, true, false, false);
    EXPECT_EQ(f.console.str(), " 1.   0.00   0.00         0 \n");
}

// Zero denominators print 0 in the stream's format, never inf or nan. With
// no iteration the move is still a legal one: the first in list order.
TEST(ThinkingOutput, StatisticsWithoutNodesPrintZero) {
    SearchFixture f;
    ASSERT_TRUE(f.setup(START));
    f.think(0);
    EXPECT_EQ(f.console.str(),
              "\n"
              "Nodes ................... = 0 (0% in Q-Search)\n"
              "Hashentries found ....... = 0 (0%)\n"
              "Beta-cutoffs on 1.move .. = 0%\n"
              "Lazy exits in eval ...... = 0\n"
              "Extensions:   check = 0, exchange = 0, matethread = 0\n"
              "              single move = 0, ex.ful.prun.= 0\n"
              "\n"
              "TIME USED           = 0 (nodes/sec = 0)\n"
              "SCORE               = 0, MOVE = g1h3 (PONDER-MOVE = ---)\n");
    EXPECT_EQ(safeRatio(1.0, 0.0), 0.0);
    EXPECT_EQ(safeRatio(3.0, 2.0), 1.5);
}

TEST(ThinkingOutput, RoutingByModeLoggingAndPosting) {
    std::ostringstream tee, log, out;
    struct Case {
        bool xboard, logging, noPost;
        std::ostream *console, *protocol, *notes;
    };
    const Case cases[] = {
        {false, true, false, &tee, nullptr, &log},   {false, false, true, &tee, nullptr, &log},
        {true, true, false, &log, &out, &log},       {true, false, false, nullptr, &out, nullptr},
        {true, true, true, &log, nullptr, &log},     {true, false, true, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const ThinkingStreams s = routeThinkingOutput(c.xboard, c.logging, c.noPost, tee, log, out);
        EXPECT_EQ(s.consoleForm, c.console);
        EXPECT_EQ(s.protocolForm, c.protocol);
        EXPECT_EQ(s.ponderNotes, c.notes);
    }
}

// Move numbers of a three-move line after every way the side to move can be
// set: a new game, a FEN with either side to move at move 1 and later, moves
// made since, and a side switch by the debug command or by the protocol's
// "white" and "black". A switch numbers the moves by the side now to move.
TEST(ThinkingOutput, MoveNumbersAfterEveryWayTheSideToMoveIsSet) {
    const char* const whiteAt20 = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 20";
    const char* const blackAt20 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 20";
    const struct {
        const char* name;
        std::vector<std::string> console;   // console lines, in order
        const char* protocol;               // then this protocol line, if any
        std::vector<std::string> line;
        const char* items;
    } cases[] = {
        {"new game", {"new"}, nullptr, {"e2e4", "e7e5", "g1f3"}, "1.e4 e5 2.Nf3 "},
        {"new game, one move made", {"new", "m e2e4"}, nullptr, {"e7e5", "g1f3", "b8c6"}, "1...e5 2.Nf3 Nc6 "},
        {"new game, two moves made", {"new", "m e2e4", "m e7e5"}, nullptr, {"g1f3", "b8c6", "f1b5"},
         "2.Nf3 Nc6 3.Bb5 "},
        {"FEN, white at move 1", {std::string("sb ") + START}, nullptr, {"d2d4", "d7d5", "c2c4"}, "1.d4 d5 2.c4 "},
        {"FEN, black at move 1", {"sb rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"}, nullptr,
         {"e7e5", "g1f3", "b8c6"}, "1...e5 2.Nf3 Nc6 "},
        {"FEN, white at move 20", {std::string("sb ") + whiteAt20}, nullptr, {"f1b5", "a7a6", "b5a4"},
         "20.Bb5 a6 21.Ba4 "},
        {"FEN, black at move 20", {std::string("sb ") + blackAt20}, nullptr, {"e7e5", "g1f3", "b8c6"},
         "20...e5 21.Nf3 Nc6 "},
        {"FEN, black at move 20, one move made", {std::string("sb ") + blackAt20, "m e7e5"}, nullptr,
         {"g1f3", "b8c6", "f1b5"}, "21.Nf3 Nc6 22.Bb5 "},
        {"switch at the start", {"new", "dd S"}, nullptr, {"e7e5", "g1f3", "b8c6"}, "1...e5 2.Nf3 Nc6 "},
        {"switch after 1.e4", {"new", "m e2e4", "dd S"}, nullptr, {"d2d4", "e7e5", "d4e5"}, "1.d4 e5 2.dxe5 "},
        {"switch at move 20", {std::string("sb ") + whiteAt20, "dd S"}, nullptr, {"g8f6", "f1c4", "f8c5"},
         "20...Nf6 21.Bc4 Bc5 "},
        {"protocol black at the start", {"new"}, "black", {"e7e5", "g1f3", "b8c6"}, "1...e5 2.Nf3 Nc6 "},
        {"protocol white at move 20", {std::string("sb ") + blackAt20}, "white", {"d2d4", "e7e5", "d4e5"},
         "20.d4 e5 21.dxe5 "},
        {"protocol black at move 20", {std::string("sb ") + whiteAt20}, "black", {"g8f6", "f1c4", "f8c5"},
         "20...Nf6 21.Bc4 Bc5 "},
    };
    Controller& controller = getController();
    XBoardInterface& xboard = getXBoardInterface();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const CoutCapture quiet;
            for (const std::string& line : c.console) controller.executeCommand(line);
            if (c.protocol) xboard.handleLine(c.protocol);
        }
        SearchFixture f;
        setLine(f, c.line);
        f.search->lastPrintedScore = 100000;
        f.search->printSearchInfo(1, 0, true, false, false);
        EXPECT_EQ(f.console.str(), std::string(" 1.   0.00   0.00         0 ") + c.items + "\n");
    }
    xboard.state = XBoardInterface::IDLE;
    xboard.engineSide = BLACK;
    const CoutCapture quiet;
    controller.executeCommand("new");
}
