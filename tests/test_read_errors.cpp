// Reading files that fail: a read error (EIO) is reported by every reader and
// never taken for the end of the file; the engine's log read as a suite; the
// capped line reader at its cap. Read errors are made without timing or root:
// /proc/self/mem fails its first read, and the reading home's seam fails the
// nth read from now on (for the in-process tests, where the reader must get
// some of the file before it fails).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/input_file.h"
#include "base/tee_stream.h"
#include "control/controller.h"
#include "files/book.h"
#include "files/epd.h"
#include "files/move_ordering.h"
#include "files/pgn_reader.h"
#include "position/board.h"
#include "tests/child_process.h"
#include "tests/cout_capture.h"
#include "tests/tavi_process.h"

namespace {

namespace fs = std::filesystem;

using tavi_test::readFile;
using tavi_test::ScratchDirectory;
using tavi_test::ScratchWorkingDirectory;
using tavi_test::TaviProcess;

// A file under /proc whose first read fails with EIO (offset 0 of the
// process's memory is never mapped).
const char* const FAILING_FILE = "/proc/self/mem";

const char* const MATE_IN_ONE = "6k1/5ppp/8/8/8/8/8/R5K1 w - -";
const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The seam for as long as the test needs it.
class InjectedReadFailure {
public:
    explicit InjectedReadFailure(int nthRead) { injectReadFailure(nthRead); }
    ~InjectedReadFailure() { injectReadFailure(0); }
    InjectedReadFailure(const InjectedReadFailure&) = delete;
    InjectedReadFailure& operator=(const InjectedReadFailure&) = delete;
};

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// Each test in a working directory of its own: the readers under test write
// their reports there, and tests run in parallel.
class ReadErrors : public ::testing::Test {
protected:
    // The engine's log and the Controller (which loads the bitbase) are
    // built where the test binary runs.
    struct BuiltOutsideTheScratch {
        BuiltOutsideTheScratch() {
            getTeeStream();
            getController();
        }
    } globals;
    ReadErrors()
        : scratch(fs::temp_directory_path() /
                  ("tavi_read_errors_" + std::to_string(getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name())) {}
    const ScratchWorkingDirectory scratch;
};

// A command run that must end with the read error of the file.
template <class Call>
void expectReadError(Call&& call, const std::string& name) {
    try {
        call();
        ADD_FAILURE() << "the run ended without an error";
    } catch (const BadCmdException& e) {
        EXPECT_EQ(e.message, "Couldn't read '" + name + "'.");
        EXPECT_EQ(e.code, 3);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The capped line reader

// The cap counts what is left once the line end and one "\r" are gone, so a
// line at the cap is read with either ending, and one character more is too
// long with either.
TEST_F(ReadErrors, TheLineCapIsTheSameForBothLineEnds) {
    const std::string atCap(MAX_TEXT_LINE, 'x');
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;  // "!" marks a line read as too long
    } cases[] = {
        {"cap, LF", atCap + "\nend\n", {atCap, "end"}},
        {"cap, CRLF", atCap + "\r\nend\r\n", {atCap, "end"}},
        {"cap, no line end", atCap, {atCap}},
        {"cap and a carriage return kept", atCap.substr(1) + "\r\r\n", {atCap.substr(1) + "\r"}},
        {"over the cap, LF", atCap + "y\nend\n", {"!", "end"}},
        {"over the cap, CRLF", atCap + "y\r\nend\n", {"!", "end"}},
        {"far over the cap", atCap + atCap + "\nend", {"!", "end"}},
    };
    for (const Case& c : cases) {
        writeFile("lines.txt", c.text);
        InputFile file;
        ASSERT_TRUE(file.open("lines.txt"));
        std::vector<std::string> lines;
        std::string line;
        bool tooLong = false;
        while (readCappedLine(file, line, tooLong)) {
            if (tooLong) {
                EXPECT_EQ(line, atCap) << c.name;  // kept up to the cap
            }
            lines.push_back(tooLong ? "!" : line);
        }
        EXPECT_FALSE(file.readFailed()) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Every reader reports a failing read, in process

// A line cut short by the failing read is never handed on; the lines before
// it are.
TEST_F(ReadErrors, ALineCutShortByAFailingReadIsNotALine) {
    std::string text;
    for (int i = 0; i < 8000; ++i) text += "a line " + std::to_string(i) + "\n";
    writeFile("lines.txt", text);
    const InjectedReadFailure failure(2);
    InputFile file;
    ASSERT_TRUE(file.open("lines.txt"));
    std::string line, last;
    bool tooLong = false;
    int lines = 0;
    while (readCappedLine(file, line, tooLong)) {
        ++lines;
        last = line;
    }
    EXPECT_TRUE(file.readFailed());
    // The first read fills the 64 KiB buffer, which ends inside a line.
    const std::string firstRead = text.substr(0, 65536);
    ASSERT_NE(firstRead.back(), '\n');
    EXPECT_EQ(std::size_t(lines), count(firstRead, "\n"));
    EXPECT_EQ(last, "a line " + std::to_string(lines - 1));
}

TEST_F(ReadErrors, TheSettingsFileIsAllOrNothing) {
    writeFile("settings.ini", "[Hash]\nSize = 1000\n[General]\nLogging = off\n");
    std::string output;
    const InjectedReadFailure failure(2);  // the read that would find the end
    CoutCapture out;
    const Config config("settings.ini");
    output = out.text();
    EXPECT_EQ(config.hashSize, 20000000);
    EXPECT_TRUE(config.logging);
    EXPECT_EQ(output.rfind("Loading data from settings.ini ...\nCouldn't read 'settings.ini'.\nERROR IN settings.ini\n"
                           "COULDN'T READ Directories.Fen_Directory - USING DEFAULT\n",
                           0),
              0u)
        << output;
}

TEST_F(ReadErrors, APositionFileThatCannotBeReadSetsNothingUp) {
    writeFile("position.fen", std::string(START) + "\n");
    Board& board = getBoard();
    std::string fen = std::string(MATE_IN_ONE) + " 0 1";
    ASSERT_TRUE(board.setupFEN(fen));
    const u32 key = board.hashKey;
    CoutCapture out;
    const InjectedReadFailure failure(1);
    EXPECT_FALSE(board.loadFENFile("position.fen"));
    EXPECT_EQ(board.hashKey, key);
    EXPECT_NE(out.text().find("Opening position.fen ... Error!\nCouldn't read 'position.fen'.\n"), std::string::npos)
        << out.text();
}

// The move-ordering test fails as for a line that is no position: no report
// of the positions before.
TEST_F(ReadErrors, TheMoveOrderingTestReportsNothingButTheFailure) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += std::string(START) + "\n";
    writeFile("positions.fen", text);
    MoveOrderingEngine engine;
    engine.board = &getBoard();
    int searches = 0;
    engine.setExtensions = [](bool) {};
    engine.clock = [] { return std::int64_t(0); };
    engine.search = [&searches](int) {
        ++searches;
        return MoveOrderingSearchResult{1, 1, 1, 1};
    };
    std::ostringstream report;
    CoutCapture quiet;
    const InjectedReadFailure failure(2);
    expectReadError([&] { runMoveOrderingTest("positions.fen 1", engine, report); }, "positions.fen");
    EXPECT_EQ(report.str(), "");
    EXPECT_GT(searches, 0);
    EXPECT_LT(searches, 2000);
}

// A suite cut short by a failing read: the positions it read are searched
// and reported, losers included, but the run is not recorded: no
// results.unl line and no per-run file.
TEST_F(ReadErrors, ASuiteThatCannotBeReadToItsEndIsNotRecorded) {
    // 100 bytes a line: the first read ends inside line 656.
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        std::string line = std::string(MATE_IN_ONE) + " am Ra8; id \"T." + std::to_string(i) + "\";";
        line.resize(99, ' ');
        text += line + "\n";
    }
    writeFile("suite.epd", text);
    writeFile("results.unl", "an earlier run\n");
    EpdEngine engine;
    engine.board = &getBoard();
    engine.hashSizeBytes = 16 * 1048576;
    engine.setFixedMoveTime = [](std::int64_t) {};
    engine.search = [](std::int64_t, const std::vector<Move>&, bool) {
        EpdSearchResult r;
        r.move = Move::make(56, 0, ROOK);  // Ra8: every position a loser
        return r;
    };
    std::ostringstream out;
    CoutCapture quiet;
    const InjectedReadFailure failure(2);
    expectReadError([&] { runEpdSuite("+ suite.epd 1", engine, out); }, "suite.epd");
    const std::string report = out.str();
    EXPECT_NE(report.find("SCORE                        = 0/655\n"), std::string::npos) << report.substr(report.size() - 400);
    EXPECT_NE(report.find("Loser-positions written to 'loser.epd'.\n"), std::string::npos);
    EXPECT_EQ(report.find("Result appended"), std::string::npos);
    EXPECT_EQ(readFile("loser.epd"), text.substr(0, 655 * 100));
    EXPECT_EQ(readFile("results.unl"), "an earlier run\n");
    for (const auto& entry : fs::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "suite.epd" || name.rfind("suite.epd", 0) != 0) << "a per-run file: " << name;
    }
}

// The PGN reader stops at the failing read with the games before it read,
// and the failed game's moves as far as they were played.
TEST_F(ReadErrors, ThePgnReaderKeepsWhatItReadBeforeTheFailure) {
    PGNDatabase database;
    CoutCapture quiet;
    ASSERT_TRUE(database.create());
    const std::string path = std::string(TAVI_DATA_DIR) + "/games-master.pgn";
    const InjectedReadFailure failure(2);
    std::int64_t games = 0;
    try {
        database.open(path);
        for (++games; !database.atEnd(); ++games) database.nextGame();
        ADD_FAILURE() << "the file was read to its end";
    } catch (const ParseErrorException& e) {
        EXPECT_EQ(e.message, "Couldn't read '" + path + "'.");
        EXPECT_EQ(e.code, 3);
    }
    EXPECT_GT(games, 10);
    EXPECT_LT(games, 100);
    EXPECT_EQ(getBoard().movesSinceSetup(), std::int64_t(database.moves().size()));
    // The failure stands: the file gives nothing more.
    try {
        database.nextGame();
        ADD_FAILURE() << "another game was read";
    } catch (const ParseErrorException& e) {
        EXPECT_EQ(e.message, "Couldn't read '" + path + "'.");
    }
}

// The PGN commands over a file whose read fails in the middle: the game
// that failed stands on the Board as far as it was read, the step cursor
// behind its last move, and the replay steps through it.
TEST_F(ReadErrors, ThePgnCommandsGoOnWithWhatWasRead) {
    Controller& controller = getController();
    Board& board = *controller.board;
    CoutCapture console;
    const std::string path = std::string(TAVI_DATA_DIR) + "/games-master.pgn";
    controller.executeCommand("PGN " + path);
    ASSERT_TRUE(controller.pgnGameLoaded);
    std::string failure;
    {
        const InjectedReadFailure failure2(1);
        for (int game = 2; game < 1000 && failure.empty(); ++game) {
            try {
                controller.executeCommand("PGNnext");
            } catch (const BadCmdException& e) {
                failure = e.message;
                EXPECT_EQ(e.code, 6);
            }
        }
    }
    EXPECT_EQ(failure, "Couldn't read '" + path + "'.");
    // The first read of the file ends inside a game's moves.
    const std::vector<Move>& moves = getPGNDatabase().moves();
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(board.movesSinceSetup(), int(moves.size()));
    EXPECT_EQ(controller.pgnMoveCursor, std::int32_t(moves.size()));
    controller.executeCommand("pgn n");
    EXPECT_EQ(board.movesSinceSetup(), 0);
    controller.executeCommand("pgn #");
    EXPECT_EQ(board.movesSinceSetup(), int(moves.size()));
    controller.executeCommand("pgn -");
    controller.executeCommand("pgn +");
    EXPECT_EQ(board.movesSinceSetup(), int(moves.size()));
}

// A book whose read fails is closed and the failure reported once; the
// probes miss from then on, as without a book.
TEST_F(ReadErrors, ABookThatCannotBeReadIsGivenUp) {
    std::vector<BookEntry> entries = {BookEntry(1, 2, WHITE), BookEntry(3, 4, BLACK)};
    std::ostringstream progress;
    ASSERT_TRUE(writeBook("book.bin", entries, progress));
    Book book;
    std::ostringstream report;
    book.setReport(&report);
    ASSERT_TRUE(book.open("book.bin"));
    {
        const InjectedReadFailure failure(1);
        BookEntry query(1, 2, WHITE);
        EXPECT_FALSE(book.probe(query));
    }
    EXPECT_FALSE(book.isOpen());
    BookEntry query(1, 2, WHITE);
    EXPECT_FALSE(book.probe(query));
    EXPECT_EQ(report.str(), "Error - Couldn't read 'book.bin'.\n");
}

// ---------------------------------------------------------------------------
// A file the command writes while it reads it

// A PGN file that is the engine's log is read as it stood when it was opened:
// what is written to it meanwhile is never read back. Any other file is read
// as it now is.
TEST_F(ReadErrors, APgnFileThatIsTheEnginesLogIsReadAsItStoodWhenOpened) {
    for (const bool isLog : {true, false}) {
        SCOPED_TRACE(isLog ? "the log" : "another file");
        // The second game runs past the first read and is finished only
        // after the file was opened.
        writeFile("log.pgn", "1. e4 *\n1. d4 {" + std::string(70000, 'x') + "} d5 ");
        const int writer = ::open("log.pgn", O_WRONLY | O_APPEND);
        ASSERT_GE(writer, 0);
        CoutCapture quiet;
        PGNDatabase database;
        ASSERT_TRUE(database.create());
        database.setEngineLog(isLog ? writer : -1);
        database.open("log.pgn");
        ASSERT_EQ(::write(writer, "*\n", 2), 2);
        try {
            database.nextGame();
            EXPECT_FALSE(isLog) << "the game written after the open was read";
            EXPECT_EQ(database.moves().size(), 2u);
        } catch (const ParseErrorException& e) {
            EXPECT_TRUE(isLog) << e.message;
            EXPECT_EQ(e.message, "No match.");
        }
        ::close(writer);
    }
}

// A position file that is the engine's log, whose searches write to it: the
// test ends after the positions the file held (else it would never end).
TEST_F(ReadErrors, AMoveOrderingFileThatIsTheEnginesLogEndsAfterItsLines) {
    const std::string line = std::string(START) + "\n";
    writeFile("positions.fen", line + line);
    const int status = tavi_test::runInChild([&line] {
        const int log = ::open("positions.fen", O_WRONLY | O_APPEND);
        MoveOrderingEngine engine;
        engine.board = &getBoard();
        engine.logDescriptor = log;
        int searches = 0;
        engine.setExtensions = [](bool) {};
        engine.clock = [] { return std::int64_t(0); };
        engine.search = [&](int) {
            ++searches;
            if (::write(log, line.data(), line.size()) != ssize_t(line.size())) std::_Exit(3);
            return MoveOrderingSearchResult{1, 1, 1, 1};
        };
        CoutCapture quiet;
        std::ostringstream report;
        runMoveOrderingTest("positions.fen 1", engine, report);
        return searches == 2 ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << (status == tavi_test::CHILD_TIMED_OUT ? "the test never ends" : "");
}

// ---------------------------------------------------------------------------
// The program

namespace {

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// Every command over a file whose first read fails prints one error line and
// the console goes on; a suite run that could not read its suite is not
// recorded.
TEST(ReadErrorsConsole, EveryFileCommandReportsAFailingReadAndTheConsoleGoesOn) {
    ScratchDirectory dir("read-errors");
    TaviProcess tavi(dir.path);
    const std::string error = std::string("Error - Couldn't read '") + FAILING_FILE + "'.\n";
    const struct {
        std::string command, reply;
    } cases[] = {
        {std::string("PGN ") + FAILING_FILE, error},
        {std::string("PGNscan ") + FAILING_FILE, error},
        {std::string("createbook ") + FAILING_FILE + " book.bin 5", error},
        {std::string("testmo ") + FAILING_FILE + " 1", error},
        {std::string("runepd + ") + FAILING_FILE + " 1", "Loser-positions written to 'loser.epd'.\n" + error},
        {std::string("sb \"") + FAILING_FILE + "\"", std::string("Opening ") + FAILING_FILE + " ... Error!\n" +
                                                        "Couldn't read '" + FAILING_FILE + "'.\n" +
                                                        "Error! FEN String not recognized.\n"},
    };
    tavi.readUntil(TaviProcess::PROMPT);
    for (const auto& c : cases) {
        tavi.sendLine(c.command);
        const std::string reply = tavi.readUntil(TaviProcess::PROMPT);
        EXPECT_TRUE(endsWith(reply, c.reply + TaviProcess::PROMPT)) << c.command << ":\n" << reply;
    }
    tavi.sendLine("quit");
    EXPECT_EQ(tavi.finish(), 0) << tavi.text;
    EXPECT_EQ(dir.read("results.unl"), "");
    EXPECT_FALSE(fs::exists(dir.file("book.bin")));
    for (const auto& entry : fs::directory_iterator(dir.path))
        EXPECT_NE(entry.path().filename().string().rfind("mem", 0), 0u) << "a per-run file: " << entry.path();
}

// A bitbase that cannot be read is no bitbase: the start ends as without one.
TEST(ReadErrorsConsole, ABitbaseThatCannotBeReadEndsTheStartLikeAMissingOne) {
    ScratchDirectory dir("read-errors-kedb", false);
    fs::create_symlink(FAILING_FILE, dir.file("kedb.kpk"));
    TaviProcess tavi(dir.path);
    EXPECT_EQ(tavi.finish(), 1) << tavi.text;
    const std::string frame(47, '!');
    EXPECT_NE(tavi.text.find("Loading kedb.kpk ... \n" + frame + "\nERROR in kedb\nCouldn't open kedb.kpk\n"),
              std::string::npos)
        << tavi.text;
}

// The engine's log as a suite, by its name or through a link: it is read as
// it stood when the run began, so the run ends after the lines it held (the
// last of them is the command line itself) instead of reading its own error
// lines back for good.
TEST(ReadErrorsConsole, TheEnginesLogAsASuiteEndsAfterTheLinesItHeld) {
    for (const std::string name : {"tavi.log", "log-link.epd"}) {
        SCOPED_TRACE(name);
        ScratchDirectory dir("read-errors-log");
        fs::create_symlink("tavi.log", dir.file("log-link.epd"));
        TaviProcess tavi(dir.path);
        tavi.readUntil(TaviProcess::PROMPT);
        const std::string command = "runepd " + name + " 1";
        tavi.sendLine(command);
        std::string run;
        try {
            run = tavi.readUntil(TaviProcess::PROMPT, 20000);
        } catch (const std::exception&) {
            ADD_FAILURE() << "the run does not end";
            continue;
        }
        EXPECT_NE(run.find("STATISTIC FOR " + name + "\n\nSCORE                        = 0/0\n"), std::string::npos)
            << run;
        tavi.sendLine("quit");
        EXPECT_EQ(tavi.finish(), 0);
        const std::string log = dir.read("tavi.log");
        const std::size_t commandEnd = log.find(TaviProcess::PROMPT + command + "\n");
        ASSERT_NE(commandEnd, std::string::npos) << log;
        const std::size_t lines = count(log.substr(0, commandEnd), "\n") + 1;
        const std::string last = "COULDN'T PARSE LINE " + std::to_string(lines) + "\n";
        EXPECT_TRUE(endsWith(run.substr(0, run.find("\n\nSTATISTIC")), last + std::string(69, '-') + "\n")) << run;
    }
}
