// End-to-end runs of the program at the console.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "control/controller.h"
#include "files/book.h"
#include "position/board.h"
#include "tests/config_echo.h"
#include "tests/tavi_process.h"

using tavi_test::ScratchDirectory;
using tavi_test::TaviProcess;

namespace {

// Printed at console start-up after the board is ready; the log file begins with it too, as
// StartUpWithDefaultSettings checks.
const char* const BANNER =
    "#  _              _ \n"
    "# | |_ __ ___   _(_)\n"
    "# | __/ _` \\ \\ / / |\n"
    "# | || (_| |\\ V /| |\n"
    "#\n"
    "# TAVI\n"
    "# \n"
    "# VERSION: 0.19 QV\n"
    "# A chess engine for the console and xboard interfaces.\n"
    "#\n"
    "#\n";

// The start-up lines before the configuration's echo, and those from the
// bitbase to the board's tables.
const std::string STARTUP_HEAD =
    "#Initializing Eval\n"
    "#Eval ready\n"
    "#Initializing controller ... \n"
    "Loading data from tavi.ini ...\n";
const std::string STARTUP_CONTROLLER_END =
    "Loading kedb.kpk ... OK\n"
    "\n"
    "#Controller ready.\n"
    "#Initializing board\n"
    "#Initializing tables ...\n"
    "#Tables ready.\n";

// Printed for a new game, both at console start-up and for the new command.
const char* const NEW_GAME =
    "Loading start position ... OK.\n"
    "Clearing Hash ... OK.\n"
    "Clearing PHash ... OK.\n";

// The output that followed each console line: element i belongs to line i
// (element 0 is everything before the first prompt).
std::vector<std::string> replies(const std::string& transcript) {
    // With n prompts there are n + 1 parts, the last being whatever followed the final prompt,
    // such as the output of quit.
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = transcript.find(TaviProcess::PROMPT, start);
        // When no prompt remains, npos makes substr take the rest of the transcript.
        parts.push_back(transcript.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + std::string(TaviProcess::PROMPT).size();
    }
}

// Runs the lines one after the other, each once the prompt is back.
std::vector<std::string> session(const ScratchDirectory& dir, const std::vector<std::string>& lines,
                                 int* status = nullptr) {
    TaviProcess tavi(dir.path);
    for (const std::string& line : lines) tavi.command(line);
    tavi.waitFor(TaviProcess::PROMPT, 0, int(lines.size()) + 1);
    const int rc = tavi.finish();
    if (status) *status = rc;
    // Part 0 is start-up output and part i is the reply to lines[i - 1].
    return replies(tavi.text);
}

}  // namespace

// Without tavi.ini the loader error and the default echo appear, the default sizes give 16384 and
// 3072 kBytes, and quit at the first prompt cancels the game.
TEST(Console, StartUpWithDefaultSettings) {
    ScratchDirectory dir("startup-default");
    TaviProcess tavi(dir.path);
    tavi.command("quit");
    EXPECT_EQ(tavi.finish(), 0);
    const std::string expected = STARTUP_HEAD + "ERROR IN tavi.ini\n" + DEFAULT_CONFIG_ECHO +
                                 STARTUP_CONTROLLER_END +
                                 "Allocating  16384 kBytes for hash ... OK\n"
                                 "Allocating  3072 kBytes for pawn hash ... OK\n"
                                 "#Board ready\n" +
                                 BANNER + NEW_GAME + "TAVI> GAME OVER  GAME CANCELED\nBye.\n";
    EXPECT_EQ(tavi.text, expected);
    // The log starts with the banner: start-up lines go to standard output only.
    EXPECT_EQ(dir.read("tavi.log"), std::string(BANNER) + "Loading start position ... OK.\n"
                                                           "TAVI> quit\nGAME OVER  GAME CANCELED\nBye.\n");
}

TEST(Console, StartUpWithEveryKeySet) {
    ScratchDirectory dir("startup-ini");
    // The named book is not present in books/, so loading prints an error but start-up goes on;
    // the 2M and 1M sizes allocate 2048 and 768 kBytes.
    dir.write("tavi.ini",
              "; every key\n"
              "[Directories]\n"
              "Fen_Directory = fen/\n"
              "Pgn_Directory = pgn/\n"
              "Book_Directory = books/\n"
              "Epd_Directory = epd/\n"
              "[Book]\n"
              "Use_Book = 1\n"
              "Standard_Book_Name = missing.bin\n"
              "[General]\n"
              "Logging = off\n"
              "Resign = off\n"
              "[Hash]\n"
              "Size = 2M\n"
              "[PawnHash]\n"
              "Size = 1M\n");
    TaviProcess tavi(dir.path);
    tavi.command("quit");
    EXPECT_EQ(tavi.finish(), 0);
    const std::string expected = STARTUP_HEAD +
                                 "Directories.Fen_Directory  = fen/\n"
                                 "Directories.Pgn_Directory  = pgn/\n"
                                 "Directories.Book_Directory = books/\n"
                                 "Directories.Epd_Directory  = epd/\n"
                                 "Book.Use_Book              = 1\n"
                                 "Book.Standard_Book_Name    = missing.bin\n"
                                 "General.Logging            = 0\n"
                                 "General.Resign             = 0\n"
                                 "Hash.Size                  = 2097152\n"
                                 "PawnHash.Size              = 1048576\n"
                                 "Error\n"
                                 "Could not load opening book books/missing.bin\n" +
                                 STARTUP_CONTROLLER_END +
                                 "Allocating  2048 kBytes for hash ... OK\n"
                                 "Allocating  768 kBytes for pawn hash ... OK\n"
                                 "#Board ready\n" +
                                 BANNER + NEW_GAME + "TAVI> GAME OVER  GAME CANCELED\nBye.\n";
    EXPECT_EQ(tavi.text, expected);
    EXPECT_EQ(dir.read("tavi.log"), "");  // truncated, and logging is off
}

TEST(Console, MissingBitbaseStopsBeforeTheBoardAndTheLog) {
    // The expected messages show that kedb.kpk cannot be opened here; start-up must exit with
    // status 1 before the board is built and before the log is touched, so the earlier log
    // survives.
    ScratchDirectory dir("no-kedb", false);
    dir.write("tavi.log", "log of an earlier run\n");
    TaviProcess tavi(dir.path);
    EXPECT_EQ(tavi.finish(), 1);
    EXPECT_NE(tavi.text.find("Loading kedb.kpk ... \n!!!"), std::string::npos) << tavi.text;
    EXPECT_NE(tavi.text.find("ERROR in kedb\nCouldn't open kedb.kpk\n"), std::string::npos);
    EXPECT_EQ(tavi.text.find("#Controller ready."), std::string::npos);
    EXPECT_EQ(tavi.text.find("#Initializing board"), std::string::npos);
    EXPECT_EQ(dir.read("tavi.log"), "log of an earlier run\n");
}

TEST(Console, ScriptedGame) {
    ScratchDirectory dir("game");
    const std::vector<std::string> lines = {
        "d",                                                   // 1
        "m e2e4", "M e5", "undo", "M e5",                      // 2-5
        "m f1c4", "M Nc6", "m d1h5", "M Nf6",                  // 6-9
        "m h5f7",                                              // 10: mate
        "", "xyz", "undo",                                     // 11-13
        "new",                                                 // 14
        "sb k7/8/8/8/8/8/8/KQ6 w - - 0 1", "m b1b6",           // 15-16: stalemate
        "sb 8/8/8/4k3/8/8/8/R3K3 w - - 99 60", "m a1a2",       // 17-18: fifty moves
        "sb 8/8/8/4k3/8/8/4n3/4K3 w - - 0 1", "m e1e2",        // 19-20: bare kings
        "new",                                                 // 21
        "m g1f3", "m g8f6", "m f3g1", "m f6g8",                // 22-25
        "m g1f3", "m g8f6", "m f3g1", "m f6g8",                // 26-29: third time
        "sb k7/8/8/8/8/8/8/R6K b - - 0 1",                     // 30: check at set-up
        "sb k7/1Q6/1K6/8/8/8/8/8 b - - 0 1",                   // 31: mated at set-up
        "quit",                                                // 32
    };
    int status = -1;
    // quit ends the program at its own prompt, so no prompt follows it and r has one part per line
    // plus the start-up part.
    const std::vector<std::string> r = session(dir, lines, &status);
    ASSERT_EQ(r.size(), lines.size() + 1);
    EXPECT_EQ(status, 0);
    EXPECT_NE(r[1].find("WHITE TO MOVE"), std::string::npos) << r[1];
    // The moves, the undo and the replayed reply print nothing.
    for (int i : {2, 3, 4, 5, 6, 7, 8, 9}) EXPECT_EQ(r[i], "") << lines[i - 1];
    const std::string mate = "GAME OVER  WHITE WON  \nCHECK!\n";
    // Once the game is over, every later line, even an empty one or an unknown command, is
    // followed by the game-over line; the undo prints it without CHECK!.
    EXPECT_EQ(r[10], mate);
    EXPECT_EQ(r[11], mate);
    EXPECT_EQ(r[12], "Error - Unknown Command\n" + mate);
    EXPECT_EQ(r[13], "GAME OVER  WHITE WON  \n");
    EXPECT_EQ(r[14], NEW_GAME);
    // Each set-up game ends with its next move: stalemate, a move that takes the halfmove count
    // from 99 to 100, and a king capture that leaves bare kings.
    EXPECT_EQ(r[16], "GAME OVER  REMIS  \n");
    EXPECT_EQ(r[18], "GAME OVER  REMIS  \n");
    EXPECT_EQ(r[20], "GAME OVER  REMIS  \n");
    // The knights shuttle out and back twice, so the start position occurs for the third time
    // after the eighth of these moves, which draws.
    for (int i = 22; i <= 28; ++i) EXPECT_EQ(r[i], "") << i;
    EXPECT_EQ(r[29], "GAME OVER  REMIS  \n");
    // Setting up a position clears both hashes; a side in check gets CHECK!, and a side already
    // mated also ends the game.
    EXPECT_EQ(r[30], "Clearing Hash ... OK.\nClearing PHash ... OK.\nSetting up FEN position ... OK.\nCHECK!\n");
    EXPECT_EQ(r[31], "Clearing Hash ... OK.\nClearing PHash ... OK.\nSetting up FEN position ... OK.\n"
                     "GAME OVER  WHITE WON  \nCHECK!\n");
    EXPECT_EQ(r[32], "GAME OVER  GAME CANCELED\nBye.\n");
}

TEST(Console, LineLimitsAndEndOfInput) {
    ScratchDirectory dir("lines");
    // Pads a move to exactly 79 characters, the longest line the console reads whole.
    const std::string exact = "m e2e4" + std::string(79 - 6, ' ');
    ASSERT_EQ(exact.size(), 79u);
    const std::vector<std::string> lines = {
        std::string(80, ' ') + "quit",  // too long: refused, its tail is no command
        exact,                          // exactly 79 characters: read whole
        "m e7e5\r",                     // one trailing carriage return is dropped
        "xboard ",                      // not the protocol switch
        "d",
    };
    TaviProcess tavi(dir.path);
    for (const std::string& line : lines) tavi.command(line);
    tavi.waitFor(TaviProcess::PROMPT, 0, int(lines.size()) + 1);
    // End of input ends the program as quit does.
    EXPECT_EQ(tavi.finish(), 0);
    const std::vector<std::string> r = replies(tavi.text);
    // One part more than in ScriptedGame: after the last line the prompt returns again, and end of
    // input, not quit, ends the run with a newline and the game-over lines.
    ASSERT_EQ(r.size(), lines.size() + 2);
    // The overlong first line is refused with an error, and its tail "quit" does not run, so the
    // session goes on.
    EXPECT_EQ(r[1].rfind("Error - ", 0), 0u) << r[1];
    EXPECT_EQ(r[2], "");
    // The trailing carriage return is dropped, so e7e5 is played silently; the board below shows
    // both pawns advanced.
    EXPECT_EQ(r[3], "");
    // A trailing blank makes "xboard " an unknown command instead of the protocol switch.
    EXPECT_EQ(r[4], "Error - Unknown Command\n");
    EXPECT_NE(r[5].find("WHITE TO MOVE"), std::string::npos) << r[5];
    EXPECT_NE(r[5].find(" 4| |.| |.|P|.| |.|"), std::string::npos) << r[5];
    EXPECT_NE(r[5].find(" 5|.| |.| |p| |.| |"), std::string::npos) << r[5];
    EXPECT_EQ(r[6], "\nGAME OVER  GAME CANCELED\nBye.\n");
}

TEST(Console, LogCopiesTheSessionAndTheProtocolSwitch) {
    ScratchDirectory dir("log");
    TaviProcess tavi(dir.path);
    tavi.command("m e2e4");
    tavi.command("bad");
    tavi.command("xboard");
    // Waits for the newline after the last prompt, the single empty line the switch prints, before
    // ending the process.
    tavi.waitFor("\n", tavi.text.rfind(TaviProcess::PROMPT));
    EXPECT_EQ(tavi.finish(), 0);
    const std::string log = dir.read("tavi.log");
    EXPECT_NE(log.find("TAVI> m e2e4\nTAVI> bad\nError - Unknown Command\nTAVI> xboard\n"
                       "#\n# Switching to Winboard/XBoard Mode...\n#\n"),
              std::string::npos)
        << log;
    // On the console the switch shows as one empty line.
    EXPECT_NE(tavi.text.find("TAVI> \n"), std::string::npos);
}

// A line over the limit is logged as read, up to the limit: at the console
// before its refusal, under the protocol behind "[XB]-->".
TEST(Console, LogKeepsTheStartOfAnOverlongLine) {
    std::string overlong;
    while (overlong.size() < 300) overlong += "0123456789";
    ScratchDirectory dir("log-overlong");
    {
        TaviProcess tavi(dir.path);
        // A 100-character console line: the log holds its first 79 characters, then the refusal.
        tavi.command(overlong.substr(0, 100));
        tavi.command("quit");
        EXPECT_EQ(tavi.finish(), 0);
        EXPECT_NE(dir.read("tavi.log").find("TAVI> " + overlong.substr(0, 79) +
                                            "\nError - Line too long (at most 79 characters).\nTAVI> quit\n"),
                  std::string::npos)
            << dir.read("tavi.log");
    }
    {
        // Under -xboard no prompt is printed, so sendLine is used instead of command; the log
        // keeps the first 255 characters of the 300-character line, both after "[XB]-->" and in
        // the error reply.
        TaviProcess tavi(dir.path, {"-xboard"});
        tavi.sendLine(overlong);
        tavi.sendLine("quit");
        EXPECT_EQ(tavi.finish(), 0);
        const std::string kept = overlong.substr(0, 255);
        EXPECT_EQ(dir.read("tavi.log"),
                  "[XB]-->" + kept + "\nError (unknown command): " + kept + "\n[XB]-->quit\n");
    }
}

TEST(Console, CommandLineArguments) {
    ScratchDirectory dir("arguments");
    {
        // With -xboard alone the program starts without the banner, prompt or new-game output.
        TaviProcess tavi(dir.path, {"-xboard"});
        tavi.send("quit\n");
        EXPECT_EQ(tavi.finish(), 0);
        EXPECT_EQ(tavi.text.find("VERSION"), std::string::npos);
        EXPECT_EQ(tavi.text.find(TaviProcess::PROMPT), std::string::npos);
        EXPECT_EQ(tavi.text.find("Loading start position"), std::string::npos);
    }
    {
        // With -x before it, the console banner, the new game and the prompt appear as with no
        // arguments.
        TaviProcess tavi(dir.path, {"-x", "-xboard"});
        tavi.command("quit");
        EXPECT_EQ(tavi.finish(), 0);
        EXPECT_NE(tavi.text.find(std::string(BANNER) + NEW_GAME + TaviProcess::PROMPT), std::string::npos);
    }
}

TEST(Console, EngineResignsAfterThreeLostSearches) {
    ScratchDirectory dir("resign");
    const std::vector<std::string> lines = {
        "sb k7/8/8/8/8/8/qr6/7K w - - 0 1",
        "time 1",  // a nearly empty clock: every search gets the 1 ms floor
        "go", "m a8b8", "go", "m b8c8", "go",  // no position repeats
        "",
    };
    const std::vector<std::string> r = session(dir, lines);
    ASSERT_GE(r.size(), lines.size() + 1);
    // No game-over text follows the first two searches or black's moves; the reply to the first go
    // shows the search's SCORE line.
    for (int i : {3, 4, 5, 6}) EXPECT_EQ(r[i].find("GAME OVER"), std::string::npos) << r[i];
    EXPECT_NE(r[3].find("SCORE"), std::string::npos) << r[3];
    // The third move is still made; black is to move, so white resigned.
    EXPECT_EQ(r[7].substr(r[7].find("GAME OVER")), "GAME OVER  WHITE RESIGNS\n");
    // The empty line afterwards repeats the resignation, as every line does once the game is over.
    EXPECT_EQ(r[8], "GAME OVER  WHITE RESIGNS\n");
}

TEST(Console, EnginePlaysBothSidesAndMates) {
    ScratchDirectory dir("engine-mates");
    // Two engine moves from the start, then the board: move number 2 and the first four white
    // pawns still on their rank; the set-up position has a mate in one for white, which the engine
    // must play with the 1 ms budget.
    const std::vector<std::string> lines = {
        "time 1", "go", "go", "d",
        "sb k7/8/1K6/8/8/8/8/6Q1 w - - 0 1", "time 1", "go", "go",
    };
    const std::vector<std::string> r = session(dir, lines);
    ASSERT_GE(r.size(), lines.size() + 1);
    EXPECT_NE(r[4].find("WHITE TO MOVE  No# 2"), std::string::npos) << r[4];
    EXPECT_NE(r[4].find(" 2|P|P|P|P|"), std::string::npos);
    const std::string mate = "GAME OVER  WHITE WON  \nCHECK!\n";
    // The size is checked first because a shorter reply would make the substr start wrap to a huge
    // value and throw.
    ASSERT_GE(r[7].size(), mate.size());
    EXPECT_EQ(r[7].substr(r[7].size() - mate.size()), mate);
    EXPECT_EQ(r[8].substr(r[8].size() - mate.size()), mate);
}

TEST(Console, StartUpBookIsUsedForTheEngineMove) {
    ScratchDirectory dir("book");
    // A book that knows only the position after 1.d4.
    Controller& controller = getController();
    controller.executeCommand("new");
    controller.executeCommand("m d2d4");
    const Board& board = *controller.board;
    std::vector<BookEntry> entries = {BookEntry(board.hashKey, board.hashLock, board.sideToMove)};
    controller.executeCommand("new");
    std::ostringstream progress;
    // writeBook reports progress to a stream kept only here; the ini then turns the book on and
    // names this file.
    ASSERT_TRUE(writeBook(dir.file("book.bin"), entries, progress));
    dir.write("tavi.ini", "[Book]\nUse_Book = 1\nStandard_Book_Name = book.bin\n");

    const std::vector<std::string> r = session(dir, {"go", "d"});
    ASSERT_GE(r.size(), 3u);
    // The book name is reported during start-up, before the bitbase loads.
    EXPECT_NE(r[0].find("\nUsing opening book book.bin.\nLoading kedb.kpk"), std::string::npos) << r[0];
    EXPECT_EQ(r[1], "");  // a book move is silent
    // The board shows a white pawn on d4, the only move the book offers.
    EXPECT_NE(r[2].find(" 4| |.| |P| |.| |.|"), std::string::npos) << r[2];
}
