// The debug, information and option commands at the console of the built
// program: each command is sent when the prompt is there, and its output is
// what comes before the next prompt.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tavi_process.h"

using tavi_test::TaviProcess;
using tavi_test::ScratchDirectory;
using tavi_test::maskDigits;
using tavi_test::splitLines;

namespace {

const std::string PROMPT = "TAVI> ";

// Console starts the program in its own scratch directory named "console" and waits for the first
// prompt, so each test begins with the engine ready for a command. The members are built in the
// order they are declared, so dir exists before engine is started with its path.
class Console {
public:
    // Reading up to the first prompt here throws away the start-up text, so the first run()
    // returns only what its own command prints.
    Console() : dir("console"), engine(dir.path) {
        engine.readUntil(PROMPT);
    }
    // Sends one line and returns everything printed before the next prompt, without the prompt. An
    // empty result means the command printed nothing.
    std::string run(const std::string& line, int timeoutMs = tavi_test::DEFAULT_TIMEOUT_MS) {
        engine.sendLine(line);
        return untilPrompt(timeoutMs);
    }
    // Used on its own after a reply to a question has already been sent, when no new command line
    // goes out. The prompt is taken to end the text that readUntil returns, and substr cuts off
    // exactly its six characters.
    std::string untilPrompt(int timeoutMs = tavi_test::DEFAULT_TIMEOUT_MS) {
        std::string text = engine.readUntil(PROMPT, timeoutMs);
        return text.substr(0, text.size() - PROMPT.size());
    }

    // Declared before engine on purpose: engine's constructor reads dir.path.
    ScratchDirectory dir;
    TaviProcess engine;
};

// Builds one entry of the help listing by padding the keywords with blanks to 12 columns. For
// example, "M" plus eleven blanks gives "- M           : Make move using SAN.\n", and "setboard,
// sb" is already 12 characters and stays as it is.
std::string listingLine(const std::string& keywords, const std::string& description) {
    std::string padded = keywords;
    // resize only pads here: keywords of 12 or more characters are kept whole, never cut.
    if (padded.size() < 12) padded.resize(12, ' ');
    return "- " + padded + ": " + description + "\n";
}

// The eighteen entries before the pager's question, in byte order: upper-case keywords such as "M"
// and "PGN" come before lower-case ones, and "PGN" comes before "PGNnext". The page ends with a
// blank line and the question.
const std::string FIRST_PAGE =
    listingLine("M", "Make move using SAN.") +
    listingLine("PGN", "PGN <filename> - opens a PGN database file.") +
    listingLine("PGNnext", "Gets the next game from an opened PGN database file.") +
    listingLine("PGNscan", "Scan syntax of complete database.") +
    listingLine("analyze, a", "Analyzes current position.") +
    listingLine("create_kedb", "Create Knowledgeable Engame Database.") +
    listingLine("createbook", "Create opening book from pgn file. [HELP]") +
    listingLine("d, dump", "Dump the board to stdout.") +
    listingLine("dd",
                "Debug [b]itBoards | [m]oves | [S]witch side | [e]valuate | m[i]nimax | [h]ash-info | "
                "[k]iller | [K]ing evasions") +
    listingLine("go, s", "Computer searches for a move.") + listingLine("help, ?", "Show help.") +
    listingLine("info", "Show info about tavi.") +
    listingLine("level", "Set time control: level <num_of_moves> <mmm:ss> <increment>.") +
    listingLine("loadbook", "Load opening book: loadbook <bookfile>|off.") +
    listingLine("m", "Make Move m <LDLD[P]>.    L=a..h, D=1..8, P=bnrq") + listingLine("new", "Start a new game") +
    listingLine("perft", "perft <d>: run perft with depth d.") + listingLine("pgn", "pgn + | - | [n]ew | #") +
    "\nMore (y/n)?\n";

// The nine entries left after the first page, with no question. The prompt follows directly after
// "undo".
const std::string SECOND_PAGE =
    listingLine("ponder", "Ponder on current position.") + listingLine("quit", "Quit TAVI.") +
    listingLine("runepd", "Run EPD Test suite. [HELP]") +
    listingLine("setboard, sb", "Load position in FEN format. [HELP]") +
    listingLine("settime, st", "Set search time: st <time_in_secs>.") +
    listingLine("sset", "Set search options. [HELP]") + listingLine("testmo", "Test move ordering. [HELP]") +
    listingLine("time", "Set clock: time <centi_seconds>.") + listingLine("undo", "Take back one move.");

// The single-piece boards of the start position that "dd b" shows after the
// answer "j": pawns, bishops, knights, rooks, queens, king, each row string
// followed by two blanks.
std::string pieceRows(const std::string& header, const std::string& labels, const std::string& backRank,
                      int backRow, int pawnRow) {
    // One all-zero board row followed by the two separating blanks; the six boards of a row are
    // joined side by side.
    const std::string empty = "00000000  ";
    std::string text = header + "\n" + labels + "\n";
    // Rows run from 0 at the top. For white, backRow 7 and pawnRow 6 put the pawns in the first
    // board one row above the back rank; black uses rows 0 and 1.
    for (int row = 0; row < 8; ++row) {
        if (row == backRow)
            text += empty + backRank + "\n";
        else if (row == pawnRow)
            text += "11111111  " + empty + empty + empty + empty + empty + "\n";
        else
            text += empty + empty + empty + empty + empty + empty + "\n";
    }
    return text;
}

// One string serves both colours because the start position is mirrored: the back-rank rows of the
// five non-pawn boards are the same for white and black.
const std::string BACK_RANK = "00100100  01000010  10000001  00010000  00001000  ";
const std::string START_PIECE_BOARDS =
    pieceRows("-------- INDIVIDUAL PIECES WHITE --------------------------",
              "wPawns    wBishops  wKnights  wRooks    wQueens   wKing     ", BACK_RANK, 7, 6) +
    pieceRows("-------- INDIVIDUAL PIECES BLACK --------------------------",
              "bPawns    bBishops  bKnights  bRooks    bQueens   bKing     ", BACK_RANK, 0, 1);

// The output of a bare "sset" with all three options at their defaults. Tests send it after an
// exchange to prove the console is back at an ordinary command line.
const std::string SEARCH_OPTIONS_ON =
    "\n- Extensions         : on\n- Nullmoves          : on\n- Ext.Futil.Pruning  : on\n\n";

}  // namespace

TEST(HelpCommand, ListsInByteOrderAndPagesAfterEighteenLines) {
    Console c;
    c.engine.sendLine("help");
    // The wait is for the question rather than the prompt, because no prompt is printed while the
    // pager waits for its reply.
    EXPECT_EQ(c.engine.readUntil("More (y/n)?\n"), FIRST_PAGE);
    EXPECT_EQ(c.run("y"), SECOND_PAGE);

    // Anything but a lower-case y ends the listing.
    for (const char* reply : {"n", "Y", ""}) {
        c.engine.sendLine("?");
        c.engine.readUntil("More (y/n)?\n");
        // The pager prints nothing after a refusing reply, so the text before the next prompt is
        // empty.
        EXPECT_EQ(c.run(reply), "") << reply;
    }

    // A long reply is read to its end: its tail is no command line.
    c.engine.sendLine("help");
    c.engine.readUntil("More (y/n)?\n");
    EXPECT_EQ(c.run("yes, and this tail is no command"), SECOND_PAGE);
    // An exact summary here shows that nothing from the long reply's tail was left waiting as the
    // next command.
    EXPECT_EQ(c.run("sset"), "\n- Extensions         : on\n- Nullmoves          : on\n- Ext.Futil.Pruning  : on\n\n");
}

TEST(HelpCommand, ExplainsOneCommandByKeywordOrAlias) {
    Console c;
    // The COMMAND line repeats the word as typed: here the alias "sb" stands in it, not
    // "setboard".
    EXPECT_EQ(c.run("help sb"),
              "\nCOMMAND    : sb\nDESCRIBTION: Load position in FEN format. [HELP]\n\nDETAILS...\n"
              "- sb \"<file_name>\"|<FEN_string>\n"
              "- with file_name : name of a file containing a FEN string\n"
              "-      FEN_string: legal FEN string like 8/8/4Pk2/8/1K1N4/2N2b2/8/8 w - - 0 1\n\n");
    EXPECT_EQ(c.run("help undo"), "\nCOMMAND    : undo\nDESCRIBTION: Take back one move.\n\nDETAILS...\nN/A\n");
    EXPECT_EQ(c.run("help sset"),
              "\nCOMMAND    : sset\nDESCRIBTION: Set search options. [HELP]\n\nDETAILS...\n"
              "- sset <opt>+|- ...\n- with opt: 'n' for nullmoves\n-           'e' for extensions\n"
              "-           'f' for extended futility pruning\n"
              "- Example: sset n- e- turn nullmoves and extensions off.\n\n");
    // An unknown word gives a one-line error that names it, with no details block.
    EXPECT_EQ(c.run("help xyz"), "Error - Nothing known about: xyz\n");
}

TEST(InfoCommand, ShowsVersionAndDefaultTableSizes) {
    Console c;
    std::string info = c.run("info");
    // The build time and date, as "16:24:51, Dec 18 2010".
    const std::string compiled = "- COMPILED              : ";
    // The build stamp changes from build to build, so the test finds it, checks its shape, then
    // replaces it with "STAMP" so that everything else can be compared byte for byte.
    std::size_t at = info.find(compiled);
    ASSERT_NE(at, std::string::npos) << info;
    std::size_t end = info.find('\n', at);
    // The stamp runs from the end of the label to the end of its line; the example in the comment
    // above is 21 characters long.
    std::string stamp = info.substr(at + compiled.size(), end - at - compiled.size());
    EXPECT_EQ(stamp.size(), 21u) << stamp;
    // The expectation relies on maskDigits turning each run of digits into one '#': "16:24:51, "
    // becomes "#:#:#, ".
    EXPECT_EQ(maskDigits(stamp.substr(0, 10)), "#:#:#, ") << stamp;
    info.replace(at + compiled.size(), stamp.size(), "STAMP");
    // The info box is framed above and below by a rule of 58 dashes.
    std::string rule(58, '-');
    EXPECT_EQ(info, "\n" + rule +
                        "\n-                     t a v i\n-\n- Chess program by Jorun Kelvaster\n-\n"
                        "- VERSION               : 0.19 QV\n"
                        "- COMPILED              : STAMP\n"
                        "- USING HASHTABLE       : YES\n"
                        "- HASHSIZE (KByte)      : 16384\n"
                        "- HASHSIZE - MAXENTRIES : 1048576\n"
                        "- USING PAWNHASH        : YES\n"
                        "- PHASHSIZE (KByte)     : 3072\n"
                        "- PHASHSIZE - MAXENTRIES: 262144\n"
                        "- MMX - OPTIMIZATIONS   : NO\n"
                        "- MSB-LSB WITH ASM      : YES\n" +
                        rule + "\n\n");
}

TEST(DebugCommand, KillersSideSwitchAndNothingForUnknownLetters) {
    Console c;
    // Neither a bare "dd" nor an unknown letter prints anything, and the prompt comes straight
    // back.
    EXPECT_EQ(c.run("dd"), "");
    EXPECT_EQ(c.run("dd x"), "");

    std::string killers;
    // The expected killer table has 512 plies numbered from 0, and in a new game both slots of
    // every ply read a8a8.
    for (int ply = 0; ply < 512; ++ply) killers += std::to_string(ply) + ") a8a8  a8a8\n";
    EXPECT_EQ(c.run("dd k"), killers);

    // Switching the side twice gives the move back to white.
    EXPECT_EQ(c.run("dd S"), "");
    // After one switch black is to move, so white's move is refused. After the second switch it is
    // accepted, and then black is to move.
    EXPECT_EQ(c.run("m e2e4"), "Error - Illegal move.\n");
    EXPECT_EQ(c.run("dd S"), "");
    EXPECT_EQ(c.run("m e2e4"), "");
    // An argument counts by its first letter only.
    EXPECT_EQ(c.run("dd Switch"), "");
    // "Switch" counts as "S" and gives the move back to white, so black's reply is refused.
    EXPECT_EQ(c.run("m e7e5"), "Error - Illegal move.\n");
}

TEST(DebugCommand, MoveListEvaluationAndHashStatistics) {
    Console c;
    std::vector<std::string> lines = splitLines(c.run("dd m"));
    // The start position has 20 legal moves, so the output is the "MOVES" header plus 20 lines.
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[0], "MOVES");
    // Coordinates, SAN, no book mark (seven blanks), the ordering score.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // The SAN starts at column 6, after four coordinate characters and two blanks, so the
        // search for its ending blank begins there.
        std::size_t sanEnd = line.find(' ', 6);
        ASSERT_NE(sanEnd, std::string::npos) << line;
        EXPECT_TRUE(tavi_test::isCoordinateMove(line.substr(0, 4))) << line;
        EXPECT_EQ(line.substr(4, 2), "  ") << line;
        // Everything from the end of the SAN must be eight blanks and "SCORE=" followed by a
        // number of either sign.
        std::string tail = maskDigits(line.substr(sanEnd));
        EXPECT_TRUE(tail == "        SCORE=#" || tail == "        SCORE=-#") << line;
    }

    std::string score = c.run("dd e");
    // Only the first line of the evaluation output is checked.
    std::string firstLine = maskDigits(score.substr(0, score.find('\n')));
    EXPECT_TRUE(firstLine == "SCORE = #" || firstLine == "SCORE = -#") << score;

    std::string hash = c.run("dd h");
    // Every counter is masked, so only the layout of both statistics blocks is compared.
    EXPECT_EQ(maskDigits(hash),
              "TT-STATISTIC\n\nINSERT->FREE     : #\nINSERT->DEPTH >= : #\nINSERT->AGE   >= : #\n"
              "INSERT->UNSAFE   : #\nINSERT->FAILED   : #\n\nFOUND [#] : #\nFOUND [#] : #\n"
              "FOUND [#] : #\nFOUND [#] : #\n\nPAWN TT STATISTIC\n\nNUMBER OF INSERTS: #\n"
              "FOUND            : #\nNOT FOUND        : #\n\n");

    // The bitboard view asks before it shows the piece boards.
    c.engine.sendLine("dd b");
    // The question ends in two blanks and no line end, so the wait is for exactly that text.
    c.engine.readUntil("WEITER (j/n)?  ");
    EXPECT_EQ(c.run("j"), START_PIECE_BOARDS);
}

// The answer to the bitboard view's question is the whole reply line: no
// part of it runs as a command, an empty reply is a "no" and leaves the next
// line alone, and only "j" shows the piece boards.
TEST(DebugCommand, BitboardQuestionTakesTheWholeReplyLine) {
    Console c;
    const struct {
        const char* reply;
        bool pieceBoards;
    } cases[] = {{"n quit", false}, {"", false}, {"j quit", false}, {"j", true}};
    for (const auto& r : cases) {
        SCOPED_TRACE(std::string("reply [") + r.reply + "]");
        c.engine.sendLine("dd b");
        c.engine.readUntil("WEITER (j/n)?  ");
        // The longer timeout of 20000 ms is used for every reply and probe in this loop.
        EXPECT_EQ(c.run(r.reply, 20000), r.pieceBoards ? START_PIECE_BOARDS : "");
        EXPECT_EQ(c.run("sset", 20000), SEARCH_OPTIONS_ON);
    }
}

// The replies to the two prompts mean the same with Unix and with Windows
// line ends: a reply that ends in a carriage return is the reply without it,
// and so is the command line that asked.
TEST(DebugCommand, PromptRepliesMeanTheSameWithEitherLineEnd) {
    Console c;
    const struct {
        const char* command;
        const char* prompt;
        const char* reply;
        // The reference binds to the namespace-level strings, which outlive the array.
        const std::string& shown;  // what the reply lets the command print
    } rows[] = {
        {"help", "More (y/n)?\n", "y", SECOND_PAGE},
        {"help", "More (y/n)?\n", "n", ""},
        {"dd b", "WEITER (j/n)?  ", "j", START_PIECE_BOARDS},
        {"dd b", "WEITER (j/n)?  ", "n", ""},
    };
    for (const auto& row : rows) {
        // Each row runs twice, with the command and the reply both ended first by LF and then by
        // CR LF.
        for (const char* end : {"\n", "\r\n"}) {
            SCOPED_TRACE(std::string(row.command) + ", reply " + row.reply + (end[0] == '\r' ? " CR LF" : " LF"));
            // send is used instead of sendLine so the test chooses the line end itself.
            c.engine.send(row.command + std::string(end));
            c.engine.readUntil(row.prompt);
            c.engine.send(row.reply + std::string(end));
            // untilPrompt rather than run, because the reply has already been sent by hand.
            EXPECT_EQ(c.untilPrompt(20000), row.shown);
            EXPECT_EQ(c.run("sset", 20000), SEARCH_OPTIONS_ON);
        }
    }
}

TEST(DebugCommand, EvasionsOnlyForWhiteInCheck) {
    Console c;
    // No output in the start position or when black is the side in check: only white in check
    // gives the listing.
    EXPECT_EQ(c.run("dd K"), "");
    c.run("sb 4k3/8/8/8/8/8/4r3/4K3 b - - 0 1");
    EXPECT_EQ(c.run("dd K"), "");
    c.run("sb 4k3/8/8/8/8/8/4r3/4K3 w - - 0 1");
    // The console prints "CHECK!" after every line while white is in check.
    std::string out = c.run("dd K");
    const std::string rule(54, '-');
    // The trailing "CHECK!\n" is seven characters long and is cut off before the lines are split.
    ASSERT_EQ(out.substr(out.size() - 7), "CHECK!\n");
    std::vector<std::string> listing = splitLines(out.substr(0, out.size() - 7));
    ASSERT_GE(listing.size(), 3u);
    EXPECT_EQ(listing[0], rule);
    EXPECT_EQ(listing[1], "MOVES");
    EXPECT_EQ(listing.back(), rule);
    // The moves between the two rules are compared as a set, so their order does not matter. The
    // king can step to d1 or f1, or take on e2; the capture is the only line marked CAP.
    std::set<std::string> moves(listing.begin() + 2, listing.end() - 1);
    EXPECT_EQ(moves, (std::set<std::string>{"e1d1 PIECE: 6 CAP_PIECE: 0 PROM_PIECE: 2 ",
                                            "e1f1 PIECE: 6 CAP_PIECE: 0 PROM_PIECE: 2 ",
                                            "e1e2 PIECE: 6 CAP_PIECE: 4 PROM_PIECE: 2 CAP "}));
}

TEST(DebugCommand, QuickEngineMovePlaysOneMoveForTheSideToMove) {
    Console c;
    EXPECT_EQ(c.run("m e7e5"), "Error - Illegal move.\n");
    // "dd i" plays an engine move for white, which hands the move to black.
    c.run("dd i");
    // White has moved; black's e7e5 is legal after any first move of white.
    EXPECT_EQ(c.run("m e7e5"), "");
}

TEST(PerftCommand, CountsTheMoveTreeAndRefusesBadDepths) {
    Console c;
    // With no argument perft searches to depth 3, which gives 8902 nodes from the start position.
    std::string three = c.run("perft");
    EXPECT_EQ(three.find("PERFT ... DEPTH = 3\n\nNODES       = 8902\nTIME USED   = "), 0u) << three;
    EXPECT_NE(three.find("\nNODES/SEC   = "), std::string::npos) << three;
    EXPECT_EQ(c.run("perft 0").find("PERFT ... DEPTH = 0\n\nNODES       = 1\n"), 0u);
    // A word that is not a number gives depth 0, a count of one node. "2 plies" is read by its
    // leading number and gives 400 nodes.
    EXPECT_EQ(c.run("perft abc").find("PERFT ... DEPTH = 0\n\nNODES       = 1\n"), 0u);
    EXPECT_EQ(c.run("perft 2 plies").find("PERFT ... DEPTH = 2\n\nNODES       = 400\n"), 0u);
    EXPECT_EQ(c.run("perft -1").find("Error - "), 0u);
    // Depths below zero and large depths are refused with an error instead of being counted.
    EXPECT_EQ(c.run("perft 600").find("Error - "), 0u);
    // Perft leaves the position as it was.
    EXPECT_EQ(c.run("m e2e4"), "");
}

TEST(SearchOptionsCommand, SetsFlagsOneByOne) {
    Console c;
    auto summary = [](const char* ext, const char* nul, const char* fut) {
        return std::string("\n- Extensions         : ") + ext + "\n- Nullmoves          : " + nul +
               "\n- Ext.Futil.Pruning  : " + fut + "\n\n";
    };
    EXPECT_EQ(c.run("sset"), summary("on", "on", "on"));
    // Settings may be run together with no blanks between them, and an option left out keeps its
    // value.
    EXPECT_EQ(c.run("sset n-e-"), summary("off", "off", "on"));
    EXPECT_EQ(c.run("sset n+ e+ f-"), summary("on", "on", "off"));
    EXPECT_EQ(c.run("sset f+ f- f+"), summary("on", "on", "on"));
    // Each letter needs its sign right after it, so "n -" is refused. A refused option prints only
    // the error.
    EXPECT_EQ(c.run("sset n -"), "Error - Illegal syntax for setting nullmove option.\n");
    EXPECT_EQ(c.run("sset e"), "Error - Illegal syntax for setting extensions option.\n");
    EXPECT_EQ(c.run("sset fx"), "Error - Illegal syntax for setting razoring option.\n");
    EXPECT_EQ(c.run("sset x+"), "Error - Illegal parameter x\n");
    // The setting before the bad one stays applied; no summary.
    EXPECT_EQ(c.run("sset e- x+"), "Error - Illegal parameter x\n");
    EXPECT_EQ(c.run("sset"), summary("off", "on", "on"));
}

TEST(LoadBookCommand, OpensRegularFilesOnly) {
    Console c;
    EXPECT_EQ(c.run("loadbook off"), "");
    EXPECT_EQ(c.run("loadbook missing.bin"), "Error\nCould not load opening book missing.bin\n");
    std::filesystem::create_directory(c.dir.file("adir"));
    // A directory is refused with the same message as a missing file.
    EXPECT_EQ(c.run("loadbook adir"), "Error\nCould not load opening book adir\n");
    {
        // The stream is closed at the end of this block, so the file is written before loadbook
        // opens it.
        std::ofstream book(c.dir.file("tiny.bin"), std::ios::binary);
        book << std::string(12, '\0');
    }
    EXPECT_EQ(c.run("loadbook tiny.bin"), "Using opening book tiny.bin.\n");
    EXPECT_EQ(c.run("loadbook off"), "");
}

TEST(CreateKedbCommand, WritesTheBitbaseAndKeepsTheGame) {
    Console c;
    // A move is played first so that black to move after the generation shows the game was kept.
    c.run("m e2e4");
    // The old bitbase is removed so that the size check below sees the file this run writes.
    std::filesystem::remove(c.dir.file("kedb.kpk"));
    // The generation gets a timeout of up to 600000 ms, much longer than the default.
    std::string out = c.run("create_kedb", 600000);
    for (const char* line : {"Legal Positions: 165676\n", "Won Positions after Phase 0 = 12750\n",
                             "Won Positions = 111282\n", "WTM -- Legal Positions = 163328\n",
                             "WTM -- Draws           = 38368\n", "BTM -- Legal Positions = 168024\n",
                             "BTM -- Draws           = 70420\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
    // The written bitbase must be exactly 32768 bytes.
    EXPECT_EQ(std::filesystem::file_size(c.dir.file("kedb.kpk")), 32768u);
    // The game goes on from the position before the generation: black to move.
    EXPECT_EQ(c.run("m e7e5"), "");
}
