// Protocol sessions against the built program: each test starts "tavi -xboard"
// on pipes and waits for every reply before it sends the next line.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tavi_process.h"

using tavi_test::TaviProcess;
using tavi_test::ScratchDirectory;
using tavi_test::hasThinkingLine;
using tavi_test::isCoordinateMove;

namespace {

const char* const FEATURE_LINE =
    "feature playother=1 sigint=0 time=1 setboard=1 analyze=1 myname=\"Tavi 0.19 QV by Jorun Kelvaster\" done=1\n";


class Session {
public:
    Session() : dir("xboard"), engine(dir.path, {"-xboard"}) {
        engine.readUntil("#Board ready\n");
    }

    // Sends a line that the engine answers by nothing of its own and returns
    // everything the engine printed up to the reply of a marker line. The
    // marker is an unknown keyword, so its reply is the unknown-command error.
    std::string sendAndSync(const std::string& line) {
        engine.sendLine(line);
        return sync();
    }
    std::string sync() {
        std::string marker = "sync" + std::to_string(++syncCount);
        engine.sendLine(marker);
        std::string text = engine.readUntil("Error (unknown command): " + marker + "\n");
        return text.substr(0, text.size() - (std::string("Error (unknown command): ") + marker + "\n").size());
    }
    // Sends a move or "go" and returns the engine's move in coordinates, with
    // the output up to the move line in `before`.
    std::string waitForMove(std::string* before = nullptr) {
        std::string text = engine.readUntil("move ");
        std::string rest = engine.readUntil("\n");
        if (before != nullptr) *before = text;
        return rest.substr(0, rest.size() - 1);
    }
    // Everything up to and with the engine's next thinking line.
    std::string readUntilThinkingLine() {
        std::string text = engine.readUntil("\n");
        while (!hasThinkingLine(text)) text += engine.readUntil("\n");
        return text;
    }
    std::string logFile() const {
        std::ifstream in(dir.file("tavi.log"), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    ScratchDirectory dir;
    TaviProcess engine;

private:
    int syncCount = 0;
};

// The move of the first line that begins with "Hint: ", or empty.
std::string hintMove(const std::string& text) {
    for (const std::string& line : tavi_test::splitLines(text))
        if (line.rfind("Hint: ", 0) == 0) return line.substr(6);
    return "";
}

}  // namespace

TEST(XBoardSession, HandshakeGameHintAndErrorReplies) {
    Session s;
    s.engine.sendLine("xboard");
    s.engine.sendLine("protover 2");
    std::string handshake = s.engine.readUntil("done=1\n");
    EXPECT_EQ(handshake, FEATURE_LINE);

    // Before "new" the board is empty: "go" must neither search nor move.
    EXPECT_EQ(s.sendAndSync("go"), "");
    EXPECT_EQ(s.sendAndSync("e2e4"), "Illegal move (Illegal move.): e2e4\n");

    s.sendAndSync("new");
    EXPECT_EQ(s.sendAndSync("level 40 0:10 0"), "");
    EXPECT_EQ(s.sendAndSync("time 1000"), "");
    EXPECT_EQ(s.sendAndSync("otim 1000"), "");
    EXPECT_EQ(s.sendAndSync("st 0"), "");    // refused by the console command, dropped
    EXPECT_EQ(s.sendAndSync("time 0"), "");  // likewise

    s.engine.sendLine("e2e4");
    std::string thinking;
    std::string reply = s.waitForMove(&thinking);
    EXPECT_TRUE(isCoordinateMove(reply)) << reply;
    EXPECT_TRUE(hasThinkingLine(thinking)) << thinking;

    // The engine ponders now; the next line stops it.
    std::string hint = s.sendAndSync("hint");
    EXPECT_TRUE(isCoordinateMove(hintMove(hint))) << hint;

    EXPECT_EQ(s.sendAndSync("level 40 5 0"), "Error (level? I'm already running!): level\n");
    EXPECT_EQ(s.sendAndSync("e2e5"), "Illegal move (Illegal move.): e2e5\n");
    EXPECT_EQ(s.sendAndSync("usermove  e2e5"), "Illegal move (Illegal move.):  e2e5\n");
    EXPECT_EQ(s.sendAndSync("remove"), "Error (unknown command): remove\n");
    EXPECT_EQ(s.sendAndSync("result 1-0 {White mates}"), "Error (unknown command): result 1-0 {White mates}\n");
    EXPECT_EQ(s.sendAndSync(""), "Error (unknown command): \n");
    EXPECT_EQ(s.sendAndSync(" new"), "Error (unknown command):  new\n");
    EXPECT_EQ(s.sendAndSync("NEW"), "Error (unknown command): NEW\n");

    // "usermove" with two blanks still plays: the console dispatcher trims.
    s.engine.sendLine("usermove  d2d4");
    EXPECT_TRUE(isCoordinateMove(s.waitForMove()));

    s.engine.sendLine("quit");
    EXPECT_EQ(s.engine.waitForExit(), 0);

    // The log holds each line read behind the marker, but not the feature line.
    std::string log = s.logFile();
    EXPECT_NE(log.find("[XB]-->protover 2\n"), std::string::npos);
    EXPECT_NE(log.find("[XB]-->e2e4\n"), std::string::npos);
    EXPECT_NE(log.find("Hint: "), std::string::npos);
    EXPECT_EQ(log.find("feature"), std::string::npos);
}

TEST(XBoardSession, ForceSetboardMateOnceAndResignation) {
    Session s;
    s.sendAndSync("new");
    EXPECT_EQ(s.sendAndSync("level 40 0:10 0"), "");

    // In force mode moves are made and not answered.
    EXPECT_EQ(s.sendAndSync("force"), "");
    EXPECT_EQ(s.sendAndSync("e2e4"), "");
    EXPECT_EQ(s.sendAndSync("e7e5"), "");

    // The protocol never makes the engine open a file.
    std::string refused = s.sendAndSync("setboard \"kedb.kpk\"");
    EXPECT_EQ(refused, "Error! FEN String not recognized.\n");

    // Back-rank mate in one: the move, then the result, announced once.
    s.sendAndSync("setboard 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1");
    s.engine.sendLine("go");
    EXPECT_EQ(s.waitForMove(), "a1a8");
    std::string after = s.sync();
    EXPECT_EQ(after.find("1-0\n"), 0u) << after;
    EXPECT_EQ(after.find("1-0", 1), std::string::npos) << after;
    EXPECT_EQ(s.sync(), "");
    // "go" on the finished game announces it again and makes no move.
    std::string again = s.sendAndSync("go");
    EXPECT_EQ(again, "1-0\n");

    // Two rooks up against the engine's lone king: three lost searches in a
    // row, and the third move is followed by the resignation.
    s.sendAndSync("force");
    s.sendAndSync("setboard k7/8/8/8/8/8/7R/6RK b - - 0 1");
    s.engine.sendLine("go");
    EXPECT_TRUE(isCoordinateMove(s.waitForMove()));
    s.engine.sendLine("g1g3");
    EXPECT_TRUE(isCoordinateMove(s.waitForMove()));
    s.engine.sendLine("g3g4");  // no position may repeat: the engine would aim for the draw
    EXPECT_TRUE(isCoordinateMove(s.waitForMove()));
    std::string resigned = s.sync();
    EXPECT_EQ(resigned.find("resign\n"), 0u) << resigned;

    s.engine.sendLine("quit");
    EXPECT_EQ(s.engine.waitForExit(), 0);
}

TEST(XBoardSession, AnalyzeFollowsMovesUntilExit) {
    Session s;
    s.sendAndSync("new");
    s.sendAndSync("level 40 0:10 0");
    s.engine.sendLine("analyze");
    s.readUntilThinkingLine();

    // The move is made and the analysis goes on from the new position.
    s.engine.sendLine("e2e4");
    s.readUntilThinkingLine();

    s.engine.sendLine("exit");
    s.sync();
    EXPECT_EQ(s.engine.drain(300), "");

    // e2e4 was made: "go" now lets the engine play black.
    s.engine.sendLine("go");
    std::string reply = s.waitForMove();
    ASSERT_TRUE(isCoordinateMove(reply));
    EXPECT_TRUE(reply[1] == '7' || reply[1] == '8') << reply;

    s.engine.sendLine("quit");
    EXPECT_EQ(s.engine.waitForExit(), 0);
}

TEST(XBoardSession, LineEndsAndOverlongLines) {
    Session s;
    // One trailing carriage return is dropped.
    s.engine.sendLine("protover 2\r");
    EXPECT_EQ(s.engine.readUntil("done=1\n"), FEATURE_LINE);

    // A line of more than 255 characters: the first 255 are the line, the
    // rest is thrown away and can never become a move.
    s.engine.sendLine("new" + std::string(252, ' ') + "e2e4");
    EXPECT_EQ(s.sync().find("move"), std::string::npos);
    std::string longUnknown(255, 'z');
    EXPECT_EQ(s.sendAndSync(longUnknown + "e2e4"), "Error (unknown command): " + longUnknown + "\n");

    s.sendAndSync("level 40 0:10 0");
    s.engine.sendLine("go");
    std::string reply = s.waitForMove();
    ASSERT_TRUE(isCoordinateMove(reply));
    EXPECT_TRUE(reply[1] == '1' || reply[1] == '2') << "white was still to move: " << reply;
}

TEST(XBoardSession, EndOfInputEndsTheProgram) {
    Session s;
    s.sendAndSync("new");
    s.engine.closeInput();
    EXPECT_EQ(s.engine.waitForExit(), 0);
}

TEST(XBoardSession, ConsoleLineXboardSwitchesToTheProtocol) {
    ScratchDirectory dir("xboard_switch");
    TaviProcess engine(dir.path);
    engine.readUntil("TAVI> ");
    engine.sendLine("xboard");
    engine.sendLine("protover 2");
    EXPECT_EQ(engine.readUntil("done=1\n"), std::string("\n") + FEATURE_LINE);
    // The console's game is there; the protocol starts idle, so the move is
    // only made, and "go" lets the engine play black.
    engine.sendLine("level 40 0:10 0");
    engine.sendLine("e2e4");
    engine.sendLine("go");
    engine.readUntil("move ");
    std::string reply = engine.readUntil("\n");
    EXPECT_TRUE(reply[1] == '7' || reply[1] == '8') << reply;
    engine.sendLine("quit");
    EXPECT_EQ(engine.waitForExit(), 0);
    std::ifstream in(dir.file("tavi.log"), std::ios::binary);
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_NE(log.str().find("TAVI> xboard\n#\n# Switching to Winboard/XBoard Mode...\n#\n[XB]-->protover 2\n"),
              std::string::npos)
        << log.str();
}

TEST(XBoardSession, EndOfInputStopsPonderingAndAnalysis) {
    for (const char* thinking : {"e2e4", "analyze"}) {
        Session s;
        s.sendAndSync("new");
        s.sendAndSync("level 40 0:10 0");
        s.engine.sendLine(thinking);
        // A move and then pondering, or analysis at once: the engine thinks
        // until input comes, and the closed pipe is the last input.
        std::string text = s.engine.readUntil("\n");
        while (!hasThinkingLine(text) || (std::string(thinking) == "e2e4" && text.find("move ") == std::string::npos))
            text += s.engine.readUntil("\n");
        s.engine.closeInput();
        EXPECT_EQ(s.engine.waitForExit(5000), 0) << thinking;
    }
}

TEST(XBoardSession, FullGameRecordMakesTheEngineResignInsteadOfFallingSilent) {
    Session s;
    s.sendAndSync("new");
    s.sendAndSync("force");
    // A high move number starts the record at its set-up limit; 128 plies
    // later a game move has no room left. Knight tours between pawn steps
    // keep every position from a third repetition and the fifty-move count low.
    s.sendAndSync("setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1000");
    const std::vector<std::string> tour = {"g1f3", "g8f6", "b1c3", "b8c6", "f3g1", "f6g8", "c3b1", "c6b8"};
    std::vector<std::string> moves = tour;
    for (char file : std::string("abdegh")) {
        const std::string f(1, file);
        for (const char* ranks : {"2376", "3465"}) {
            moves.push_back(f + ranks[0] + f + ranks[1]);
            moves.push_back(f + ranks[2] + f + ranks[3]);
            moves.insert(moves.end(), tour.begin(), tour.end());
        }
    }
    ASSERT_EQ(moves.size(), 128u);
    for (const std::string& move : moves) ASSERT_EQ(s.sendAndSync(move), "") << move;

    // A user move keeps its refusal; the engine, asked to move, resigns.
    EXPECT_EQ(s.sendAndSync("c2c3"), "Illegal move (Game record full - no room for another move.): c2c3\n");
    EXPECT_EQ(s.sendAndSync("go"), "resign\n");
    EXPECT_EQ(s.sendAndSync("go"), "resign\n");  // announced again, no move tried

    s.engine.sendLine("quit");
    EXPECT_EQ(s.engine.waitForExit(), 0);
    EXPECT_NE(s.logFile().find("Engine resigns: Game record full - no room for another move.\n"), std::string::npos);
}

namespace {

// The engine's move in a reply, or empty when it made none.
std::string engineMove(const std::string& reply) {
    for (const std::string& line : tavi_test::splitLines(reply))
        if (line.rfind("move ", 0) == 0) return line.substr(5);
    return "";
}

// Early in a game a move from the first four ranks is white's, a move from
// the last four black's.
int moverOf(const std::string& move) {
    if (!isCoordinateMove(move)) return 0;
    return move[1] <= '4' ? 2 : 1;
}

}  // namespace

// "white" and "black" give the move to that side when the other one is to
// move, and let the engine play the other side; "playother" lets the engine
// play the side not to move and waits for the opponent's move.
TEST(XBoardSession, WhiteBlackAndPlayotherChooseTheEnginesSide) {
    Session s;
    const int white = 2, black = 1;
    const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const std::string afterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
    const struct {
        const std::string& fen;
        const char* command;
        const char* userMove;  // legal only for the side that must be to move now
        int engine;
    } cases[] = {
        {start, "black", "e7e5", white},
        {afterE4, "black", "e7e5", white},
        {afterE4, "white", "d2d4", black},
        {start, "white", "d2d4", black},
    };
    for (const auto& c : cases) {
        const std::string where = c.fen + " " + c.command;
        s.sendAndSync("new");
        s.sendAndSync("level 40 0:10 0");
        s.sendAndSync("setboard " + c.fen);
        EXPECT_EQ(s.sendAndSync(c.command), "") << where;
        const std::string reply = s.sendAndSync(c.userMove);
        EXPECT_EQ(reply.find("Illegal move"), std::string::npos) << where << "\n" << reply;
        EXPECT_EQ(moverOf(engineMove(reply)), c.engine) << where << "\n" << reply;
    }

    s.sendAndSync("new");
    s.sendAndSync("force");
    s.sendAndSync("e2e4");
    EXPECT_EQ(engineMove(s.sendAndSync("playother")), "") << "black is to move, the engine plays white";
    EXPECT_EQ(moverOf(engineMove(s.sendAndSync("e7e5"))), white);
}

// After "undo" or "setboard" while playing, the engine moves at once when its
// side is to move; a mate by black is announced as "0-1".
TEST(XBoardSession, UndoAndSetboardWhilePlayingLetTheEngineMoveAtOnce) {
    Session s;
    s.sendAndSync("new");
    s.sendAndSync("level 40 0:10 0");
    s.sendAndSync("force");
    s.sendAndSync("e2e4");
    s.sendAndSync("e7e5");
    EXPECT_EQ(engineMove(s.sendAndSync("playother")), "");  // the engine plays black, white is to move
    // e7e5 is taken back: black is to move, and the engine answers 1.e4.
    const std::string reply = s.sendAndSync("undo");
    EXPECT_EQ(moverOf(engineMove(reply)), 1) << reply;

    EXPECT_EQ(engineMove(s.sendAndSync("playother")), "");
    s.engine.sendLine("setboard r5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1");
    EXPECT_EQ(s.waitForMove(), "a8a1");
    EXPECT_EQ(s.sync(), "0-1\n");
}

// A move of the opponent that ends the game is announced at once, with the
// result that names the winner or the draw, and the engine makes no move.
TEST(XBoardSession, OpponentMoveThatEndsTheGameIsAnnouncedAndNotAnswered) {
    Session s;
    const struct {
        const char* fen;
        const char* move;
        const char* announcement;
    } cases[] = {
        {"k7/8/8/1Q6/8/8/8/7K w - - 0 1", "b5b6", "1/2-1/2\n"},   // black stalemated
        {"8/8/8/8/8/3q4/2k5/K7 b - - 0 1", "d3b3", "1/2-1/2\n"},  // white stalemated
        {"4k3/8/8/8/8/8/3pK3/n7 w - - 0 1", "e2d2", "1/2-1/2\n"},  // king and knight left: black could move
        {"k7/8/1K6/8/8/8/8/6Q1 w - - 0 1", "g1g8", "1-0\n"},
        {"8/8/8/8/8/1k6/7q/K7 b - - 0 1", "h2h1", "0-1\n"},
    };
    for (const auto& c : cases) {
        s.sendAndSync("new");
        s.sendAndSync("level 40 0:10 0");
        s.sendAndSync(std::string("setboard ") + c.fen);
        // The engine plays the side that would be to move after the opponent's move.
        if (std::string(c.fen).find(" b ") != std::string::npos) {
            EXPECT_EQ(s.sendAndSync("black"), "");
        }
        EXPECT_EQ(s.sendAndSync(c.move), c.announcement) << c.fen;
        // Announced once: the game stays over and the engine stays idle.
        EXPECT_EQ(s.sync(), "") << c.fen;
    }
}

// "new" during analysis sets up the start position and the analysis goes on
// there, until "exit".
TEST(XBoardSession, NewDuringAnalysisGoesOnAnalysingTheNewGame) {
    Session s;
    s.sendAndSync("new");
    s.sendAndSync("level 40 0:10 0");
    s.sendAndSync("force");
    s.sendAndSync("e2e4");
    s.engine.sendLine("analyze");
    s.readUntilThinkingLine();
    s.engine.sendLine("new");
    s.engine.readUntil("Loading start position");
    s.readUntilThinkingLine();
    s.engine.sendLine("exit");
    s.sync();
    EXPECT_EQ(s.engine.drain(300), "");
    // White is to move again: "go" lets the engine play white.
    s.engine.sendLine("go");
    EXPECT_EQ(moverOf(s.waitForMove()), 2);
}

// The settings of "easy"/"hard" and "nopost"/"post" as a game shows them:
// no pondering and no thinking lines, then both again.
TEST(XBoardSession, EasyHardPostAndNopostAsTheGameShowsThem) {
    Session s;
    s.sendAndSync("new");
    s.sendAndSync("level 40 0:10 0");
    EXPECT_EQ(s.sendAndSync("easy"), "");
    EXPECT_EQ(s.sendAndSync("nopost"), "");
    s.engine.sendLine("e2e4");
    std::string before;
    EXPECT_TRUE(isCoordinateMove(s.waitForMove(&before)));
    EXPECT_FALSE(hasThinkingLine(before)) << before;
    EXPECT_EQ(s.sync(), "");
    // The log notes every ponder search ("Pondering on ..." or "Pondering (no move!)").
    EXPECT_EQ(s.logFile().find("Pondering"), std::string::npos);

    EXPECT_EQ(s.sendAndSync("hard"), "");
    EXPECT_EQ(s.sendAndSync("post"), "");
    s.engine.sendLine("d2d4");
    EXPECT_TRUE(isCoordinateMove(s.waitForMove(&before)));
    EXPECT_TRUE(hasThinkingLine(before)) << before;
    // The engine ponders now, posting its thinking, until the next line.
    s.readUntilThinkingLine();
    s.sync();
    EXPECT_NE(s.logFile().find("Pondering"), std::string::npos);
}
