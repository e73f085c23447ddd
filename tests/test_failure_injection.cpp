// The program under hostile surroundings: files it cannot create, a pipe or
// another engine's log where its logs go, a disk that fills up, a bitbase of
// the wrong size or kind, and standard input that closes while it thinks. It must report what failed, keep every earlier
// file intact, still show its moves and results, and end cleanly.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/held_file.h"
#include "tests/tavi_process.h"

namespace fs = std::filesystem;
using tavi_test::ScratchDirectory;
using tavi_test::TaviProcess;

namespace {

// White mates in one (Ra8); the search finds it at once.
const char* const MATE_IN_ONE = "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1";

std::string sharedData(const std::string& name) { return std::string(TAVI_DATA_DIR) + "/" + name; }

// Files the program would create cannot be: a directory stands under each
// name, and without root rights the directory itself is read-only too.
void makeUnwritable(const ScratchDirectory& dir) {
    fs::create_directory(dir.file("tavi.log"));
    fs::create_directory(dir.file("error.log"));
    if (::geteuid() != 0) ::chmod(dir.path.c_str(), 0555);
}
void makeWritable(const ScratchDirectory& dir) { ::chmod(dir.path.c_str(), 0755); }

// Spawns the program with writes beyond `bytes` failing (EFBIG) instead of
// killing it: the disk is full as far as the program can tell. Or, when the
// write is to end the program, with the limit's signal left to kill it (and
// no core dump): the program is interrupted in the middle of that write.
struct FileSizeLimit {
    enum Effect { WRITE_FAILS, PROGRAM_ENDS };
    explicit FileSizeLimit(rlim_t bytes, Effect effect = WRITE_FAILS) {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        ::getrlimit(RLIMIT_CORE, &savedCore);
        oldHandler = ::signal(SIGXFSZ, effect == WRITE_FAILS ? SIG_IGN : SIG_DFL);
        rlimit limited = saved;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
        rlimit noCore = savedCore;
        noCore.rlim_cur = 0;
        ::setrlimit(RLIMIT_CORE, &noCore);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::setrlimit(RLIMIT_CORE, &savedCore);
        ::signal(SIGXFSZ, oldHandler);
    }
    rlimit saved{};
    rlimit savedCore{};
    sighandler_t oldHandler;
};

// The names in the directory that look like a writer's temporary.
std::vector<std::string> temporariesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".tmp") != std::string::npos) names.push_back(name);
    }
    return names;
}

bool sameBytes(const std::string& a, const std::string& b) { return a == b; }

}  // namespace

TEST(FailureInjection, ReadOnlyWorkingDirectoryStillShowsMovesAndResults) {
    ScratchDirectory dir("readonly-console");
    makeUnwritable(dir);
    {
        TaviProcess tavi(dir.path);
        tavi.command(std::string("setboard ") + MATE_IN_ONE);
        tavi.command("st 1");
        tavi.command("go");
        tavi.command("PGN games.pgn");
        EXPECT_EQ(tavi.finish(), 0);
        EXPECT_NE(tavi.text.find("MOVE = a1a8"), std::string::npos) << tavi.text;
        EXPECT_NE(tavi.text.find("GAME OVER  WHITE WON"), std::string::npos) << tavi.text;
        EXPECT_NE(tavi.text.find("Error - Couldn't create 'error.log'."), std::string::npos) << tavi.text;
        EXPECT_NE(tavi.text.find("Bye."), std::string::npos);
    }
    {
        TaviProcess tavi(dir.path, {"-xboard"});
        tavi.send("xboard\nnew\nforce\n");
        tavi.send(std::string("setboard ") + MATE_IN_ONE + "\n");
        tavi.send("st 1\ngo\n");
        EXPECT_TRUE(tavi.waitFor("1-0", 0, 1, 60000)) << tavi.text;
        tavi.send("quit\n");
        EXPECT_EQ(tavi.finish(), 0);
        EXPECT_NE(tavi.text.find("move a1a8"), std::string::npos) << tavi.text;
    }
    makeWritable(dir);
}

TEST(FailureInjection, FullDiskUnderTheLogKeepsTheConsole) {
    ScratchDirectory dir("full-log");
    std::optional<FileSizeLimit> limit(std::in_place, 2048);
    TaviProcess tavi(dir.path);
    limit.reset();
    tavi.command(std::string("setboard ") + MATE_IN_ONE);
    tavi.command("st 1");
    tavi.command("go");
    tavi.command("d");
    EXPECT_EQ(tavi.finish(), 0);
    EXPECT_NE(tavi.text.find("MOVE = a1a8"), std::string::npos) << tavi.text;
    EXPECT_NE(tavi.text.find("GAME OVER  WHITE WON"), std::string::npos) << tavi.text;
    EXPECT_NE(tavi.text.find("Bye."), std::string::npos) << tavi.text;
    EXPECT_LE(fs::file_size(dir.file("tavi.log")), 2048u);
}

TEST(FailureInjection, BookOnAFullDeviceKeepsThePreviousBook) {
    ScratchDirectory dir("full-book");
    fs::copy_file(sharedData("games-annotated.pgn"), dir.file("games.pgn"));
    {
        TaviProcess tavi(dir.path);
        tavi.command("createbook games.pgn std_open.bin 30");
        EXPECT_EQ(tavi.finish(), 0);
        ASSERT_NE(tavi.text.find("succesful"), std::string::npos) << tavi.text;
    }
    const std::string previous = dir.read("std_open.bin");
    ASSERT_GT(previous.size(), 600u);

    // The log would hit the limit too; here only the book is under test.
    dir.write("tavi.ini", "[General]\nLogging = off\n");
    // The name leads to the full device; the device itself is not replaced.
    fs::create_symlink("/dev/full", dir.file("full.bin"));
    // The book in use is rebuilt deeper while every write past 600 bytes fails.
    {
        std::optional<FileSizeLimit> limit(std::in_place, 600);
        TaviProcess tavi(dir.path);
        limit.reset();
        tavi.command("loadbook std_open.bin");
        tavi.command("createbook games.pgn full.bin 30");
        tavi.command("createbook games.pgn std_open.bin 80");
        EXPECT_EQ(tavi.finish(), 0);
        std::size_t first = tavi.text.find("ERROR: Could not create bookfile.");
        ASSERT_NE(first, std::string::npos) << tavi.text;
        EXPECT_NE(tavi.text.find("ERROR: Could not create bookfile.", first + 1), std::string::npos) << tavi.text;
        EXPECT_EQ(tavi.text.find("succesful"), std::string::npos) << tavi.text;
    }
    EXPECT_TRUE(sameBytes(dir.read("std_open.bin"), previous));
    EXPECT_TRUE(fs::is_symlink(dir.file("full.bin")));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_EQ(temporariesIn(dir.path), std::vector<std::string>{});
}

// The book is written under one temporary name: createbooks stopped in the
// middle of writing leave one temporary at the most, and the next run that
// gets through leaves none and the book whole.
TEST(FailureInjection, InterruptedBookCreationsLeaveOneTemporaryAtTheMost) {
    ScratchDirectory dir("interrupted-book");
    fs::copy_file(sharedData("games-annotated.pgn"), dir.file("games.pgn"));
    dir.write("tavi.ini", "[General]\nLogging = off\n");
    for (int run = 1; run <= 2; ++run) {
        std::optional<FileSizeLimit> limit(std::in_place, 600, FileSizeLimit::PROGRAM_ENDS);
        TaviProcess tavi(dir.path);
        limit.reset();
        tavi.command("createbook games.pgn std_open.bin 30");
        EXPECT_EQ(tavi.finish(), 128 + SIGXFSZ) << "run " << run << "\n" << tavi.text;
        EXPECT_EQ(tavi.text.find("succesful"), std::string::npos) << tavi.text;
        EXPECT_LE(temporariesIn(dir.path).size(), 1u) << "run " << run;
    }
    EXPECT_FALSE(fs::exists(dir.file("std_open.bin")));
    TaviProcess tavi(dir.path);
    tavi.command("createbook games.pgn std_open.bin 30");
    EXPECT_EQ(tavi.finish(), 0);
    EXPECT_NE(tavi.text.find("succesful"), std::string::npos) << tavi.text;
    EXPECT_GT(fs::file_size(dir.file("std_open.bin")), 600u);
    EXPECT_TRUE(temporariesIn(dir.path).empty());
}

// Ctrl-C, a terminal hang-up, TERM or KILL during a suite run: the losers
// found so far are in loser.epd, each written as it was found, and no
// temporary is left. The four runs go side by side; each is stopped as soon
// as its third position shows, two seconds before that search ends.
TEST(FailureInjection, ASuiteRunStoppedByASignalKeepsItsLosers) {
    // Each position asks to avoid every move of the start position: all are
    // losers, and each search takes its full time.
    std::string suite, firstTwo;
    for (int n = 1; n <= 4; ++n) {
        const std::string line =
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - "
            "am a3 a4 b3 b4 c3 c4 d3 d4 e3 e4 f3 f4 g3 g4 h3 h4 Na3 Nc3 Nf3 Nh3; id \"" +
            std::to_string(n) + "\";\n";
        suite += line;
        if (n <= 2) firstTwo += line;
    }
    const int signals[] = {SIGINT, SIGHUP, SIGTERM, SIGKILL};
    constexpr std::size_t RUNS = std::size(signals);
    std::vector<std::unique_ptr<ScratchDirectory>> dirs;
    std::vector<std::unique_ptr<TaviProcess>> runs;
    for (int number : signals) {
        dirs.push_back(std::make_unique<ScratchDirectory>("stopped-suite-" + std::to_string(number)));
        dirs.back()->write("suite.epd", suite);
        dirs.back()->write("loser.epd", "earlier losers\n");
        runs.push_back(std::make_unique<TaviProcess>(dirs.back()->path));
    }
    // Every program is ready before the first run starts.
    for (auto& tavi : runs) ASSERT_TRUE(tavi->waitFor(TaviProcess::PROMPT, 0, 1, 60000)) << tavi->text;
    for (auto& tavi : runs) tavi->command("runepd suite.epd 3");
    const std::string third = "***** POSITION: \"3\"";
    std::vector<bool> stopped(RUNS, false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (std::size_t left = RUNS; left > 0 && std::chrono::steady_clock::now() < deadline;) {
        for (std::size_t i = 0; i < RUNS; ++i) {
            if (stopped[i] || !runs[i]->waitFor(third, 0, 1, 10)) continue;
            runs[i]->signal(signals[i]);
            stopped[i] = true;
            --left;
        }
    }
    for (std::size_t i = 0; i < RUNS; ++i) {
        SCOPED_TRACE("signal " + std::to_string(signals[i]));
        ASSERT_TRUE(stopped[i]) << runs[i]->text;
        EXPECT_EQ(runs[i]->waitForExit(), 128 + signals[i]);
        EXPECT_EQ(dirs[i]->read("loser.epd"), firstTwo);
        EXPECT_TRUE(temporariesIn(dirs[i]->path).empty());
    }
}

TEST(FailureInjection, BitbaseOfTheWrongSizeOrKind) {
    struct Case {
        const char* name;
        int bytes;      // -1: a directory
        int exitStatus;
        const char* shown;
    };
    const Case cases[] = {
        {"truncated", 1001, 0, "Loading kedb.kpk ... OK"},
        {"oversized", 32768 + 4000, 0, "Loading kedb.kpk ... OK"},
        {"directory", -1, 1, "Couldn't open kedb.kpk"},
    };
    std::string full;
    {
        std::ifstream in("kedb.kpk", std::ios::binary);
        full.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_EQ(full.size(), 32768u);
    for (const Case& c : cases) {
        ScratchDirectory dir(std::string("kpk-") + c.name, false);
        if (c.bytes < 0)
            fs::create_directory(dir.file("kedb.kpk"));
        else if (c.bytes <= 32768)
            dir.write("kedb.kpk", full.substr(0, std::size_t(c.bytes)));
        else
            dir.write("kedb.kpk", full + std::string(std::size_t(c.bytes) - full.size(), '\xff'));
        TaviProcess tavi(dir.path);
        if (c.exitStatus == 0) {
            tavi.command("setboard 8/8/8/3k4/8/3K4/3P4/8 w - - 0 1");
            tavi.command("st 1");
            tavi.command("go");
        }
        EXPECT_EQ(tavi.finish(), c.exitStatus) << c.name << "\n" << tavi.text;
        EXPECT_NE(tavi.text.find(c.shown), std::string::npos) << c.name << "\n" << tavi.text;
        if (c.exitStatus == 0)
            EXPECT_NE(tavi.text.find("MOVE = "), std::string::npos) << c.name << "\n" << tavi.text;
        else
            EXPECT_EQ(tavi.text.find("#Board ready"), std::string::npos) << c.name;
    }
}

TEST(FailureInjection, ErrorLogNotCreatable) {
    ScratchDirectory dir("no-error-log");
    fs::copy_file(sharedData("games-annotated.pgn"), dir.file("games.pgn"));
    fs::create_directory(dir.file("error.log"));
    TaviProcess tavi(dir.path);
    tavi.command("PGN games.pgn");
    tavi.command("PGNscan games.pgn");
    tavi.command("PGNnext");
    tavi.command("createbook games.pgn book.bin 8");
    EXPECT_EQ(tavi.finish(), 0) << tavi.text;
    std::size_t first = tavi.text.find("Error - Couldn't create 'error.log'.");
    ASSERT_NE(first, std::string::npos) << tavi.text;
    EXPECT_NE(tavi.text.find("Error - Couldn't create 'error.log'.", first + 1), std::string::npos);
    // Book creation keeps no log, so it is not hindered.
    EXPECT_NE(tavi.text.find("succesful"), std::string::npos) << tavi.text;
    EXPECT_TRUE(fs::is_directory(dir.file("error.log")));
}

// A pipe where a log goes, or the log of another engine in the same folder
// (a second engine started there), is refused at once: the start or the PGN
// command does not wait for a reader, says so where the log was asked for,
// with the other engine named where it is the cause, and leaves the file
// alone; a PGN command reads on without the other engine's log. Once the
// other engine lets go, the log is written again.
TEST(FailureInjection, ALogThatIsAPipeOrAnotherEnginesIsRefusedAtOnce) {
    const std::string noLog = "tavi: cannot create the log file; logging is off";
    const std::string noErrorLog = "Error - Couldn't create 'error.log'.";
    const std::string anotherHoldsIt = " (another tavi in this folder holds it)\n";
    enum Blocker { PIPE, HELD };
    struct Case {
        const char* name;
        const char* log;
        Blocker blocker;
        bool logging;
        const char* command;  // none: the start itself
        std::string shown;    // empty: nothing is said
    };
    const Case cases[] = {
        {"tavi.log a pipe, logging on", "tavi.log", PIPE, true, nullptr, noLog},
        {"tavi.log a pipe, logging off", "tavi.log", PIPE, false, nullptr, ""},
        {"tavi.log of another engine", "tavi.log", HELD, true, nullptr, noLog + anotherHoldsIt},
        {"error.log a pipe, PGN", "error.log", PIPE, false, "PGN games.pgn", noErrorLog},
        {"error.log a pipe, PGNscan", "error.log", PIPE, false, "PGNscan games.pgn", noErrorLog},
        {"error.log of another engine, PGN", "error.log", HELD, false, "PGN games.pgn", noErrorLog + anotherHoldsIt},
        {"error.log of another engine, PGNscan", "error.log", HELD, false, "PGNscan games.pgn",
         "TOTAL GAMES READ: 5\n" + noErrorLog + anotherHoldsIt},
    };
    // How long a start takes here with nothing in the way.
    std::chrono::steady_clock::duration usualStart{};
    {
        ScratchDirectory dir("usual-start");
        const auto start = std::chrono::steady_clock::now();
        TaviProcess tavi(dir.path);
        ASSERT_TRUE(tavi.waitFor(TaviProcess::PROMPT, 0, 1, 30000)) << tavi.text;
        usualStart = std::chrono::steady_clock::now() - start;
    }
    const std::string otherLog = "another engine's log\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir("log-in-the-way");
        fs::copy_file(sharedData("games-annotated.pgn"), dir.file("games.pgn"));
        dir.write("tavi.ini", std::string("[General]\nLogging = ") + (c.logging ? "on" : "off") + "\n");
        std::optional<tavi_test::HeldFile> other;
        if (c.blocker == PIPE) {
            ASSERT_EQ(::mkfifo(dir.file(c.log).c_str(), 0644), 0);
        } else {
            other.emplace(dir.file(c.log), otherLog);
            ASSERT_TRUE(other->isHeld());
        }
        {
            const auto start = std::chrono::steady_clock::now();
            TaviProcess tavi(dir.path);
            // A start or a command that waits for a reader would never come back.
            ASSERT_TRUE(tavi.waitFor(TaviProcess::PROMPT, 0, 1, 30000)) << tavi.text;
            EXPECT_LT(std::chrono::steady_clock::now() - start, usualStart + std::chrono::seconds(1));
            std::size_t from = 0;
            if (c.command) {
                from = tavi.text.size();
                tavi.command(c.command);
                EXPECT_TRUE(tavi.waitFor(c.shown, from, 1, 1000)) << tavi.text;
            }
            EXPECT_EQ(tavi.finish(), 0);
            if (c.shown.empty()) {
                EXPECT_EQ(tavi.text.find("log"), std::string::npos) << tavi.text;
            } else {
                EXPECT_NE(tavi.text.find(c.shown, from), std::string::npos) << tavi.text;
            }
            // A pipe is no other engine.
            if (c.blocker == PIPE) {
                EXPECT_EQ(tavi.text.find("another"), std::string::npos) << tavi.text;
            }
        }
        if (c.blocker == PIPE) {
            EXPECT_TRUE(fs::is_fifo(dir.file(c.log)));
            continue;
        }
        EXPECT_TRUE(other->isStillAtItsName());
        EXPECT_EQ(dir.read(c.log), otherLog);
        other->letGo();
        TaviProcess tavi(dir.path);
        if (c.command) tavi.command(c.command);
        EXPECT_EQ(tavi.finish(), 0);
        EXPECT_EQ(tavi.text.find(c.command ? noErrorLog : noLog), std::string::npos) << tavi.text;
        EXPECT_NE(dir.read(c.log).find(c.command ? "taglist" : "TAVI> "), std::string::npos) << dir.read(c.log);
    }
}

// error.log on a full disk: each PGN command whose lines did not all reach
// the log says so once, after its own lines, and what it read stands.
TEST(FailureInjection, AFailedErrorLogWriteIsReportedAfterTheCommandsLines) {
    ScratchDirectory dir("full-error-log");
    fs::copy_file(sharedData("games-annotated.pgn"), dir.file("games.pgn"));
    // The console's log would hit the limit too; here only error.log is under test.
    dir.write("tavi.ini", "[General]\nLogging = off\n");
    const std::string failed = "Error - Couldn't write 'error.log'.\n";
    std::optional<FileSizeLimit> limit(std::in_place, 600);
    TaviProcess tavi(dir.path);
    limit.reset();
    tavi.command("PGNscan games.pgn");
    tavi.command("PGN games.pgn");
    tavi.command("PGNnext");
    EXPECT_EQ(tavi.finish(), 0);
    const std::size_t scanned = tavi.text.find("TOTAL GAMES READ: 5\n" + failed);
    EXPECT_NE(scanned, std::string::npos) << tavi.text;
    std::size_t reports = 0;
    for (std::size_t at = tavi.text.find(failed); at != std::string::npos; at = tavi.text.find(failed, at + 1)) ++reports;
    EXPECT_EQ(reports, 3u) << tavi.text;
    EXPECT_LE(fs::file_size(dir.file("error.log")), 600u);
}

TEST(FailureInjection, InputClosedWhileThinkingOrWaiting) {
    struct Case {
        const char* name;
        bool xboard;
        const char* lines;      // sent at once
        const char* thinking;   // output that shows the engine is at it
    };
    const Case cases[] = {
        {"console prompt", false, "", "TAVI> "},
        {"console analysis", false, "analyze\n", " 3 "},
        {"console ponder", false, "st 1\nm e2e4\ngo\nponder\n", "MOVE = "},
        {"xboard analysis", true, "xboard\nnew\npost\nanalyze\n", "\n3 "},
        {"xboard ponder", true, "xboard\nnew\nhard\npost\nst 1\ne2e4\n", "move "},
    };
    for (const Case& c : cases) {
        ScratchDirectory dir("closed-input");
        TaviProcess tavi(dir.path, c.xboard ? std::vector<std::string>{"-xboard"} : std::vector<std::string>{});
        tavi.send(c.lines);
        EXPECT_TRUE(tavi.waitFor(c.thinking, 0, 1, 60000)) << c.name << "\n" << tavi.text;
        // Give the search time to be well under way before the input goes.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(tavi.finish(60000), 0) << c.name << "\n" << tavi.text;
    }
}

// A script pipes its commands in and its input ends while the engine thinks:
// a search with a real budget still runs to its limit and the program then
// ends; only a search that waits for input (analysis, pondering) ends at the
// closed input. Alike for a pipe, a socket and a terminal that is closed.
TEST(FailureInjection, ClosedInputLetsATimedSearchRunToItsLimit) {
    using tavi_test::InputKind;
    struct Case {
        const char* name;
        InputKind kind;
        bool xboard;
        const char* setup;   // sent line by line, each after the previous reply
        const char* search;  // the search, then the input closes
        const char* shown;   // output that shows the engine is at it
        bool timed;          // searches one second, else ends at the closed input
    };
    const Case cases[] = {
        {"pipe go", InputKind::Pipe, false, "st 1\n", "go\n", "\n", true},
        {"socket go", InputKind::Socket, false, "st 1\n", "go\n", "\n", true},
        {"terminal go", InputKind::Terminal, false, "st 1\n", "go\n", "\n", true},
        {"terminal xboard go", InputKind::Terminal, true, "xboard\nnew\npost\nst 1\n", "go\n", "\n", true},
        {"socket analysis", InputKind::Socket, false, "", "analyze\n", " 3 ", false},
        {"terminal analysis", InputKind::Terminal, false, "", "analyze\n", " 3 ", false},
        {"socket xboard ponder", InputKind::Socket, true, "xboard\nnew\nhard\npost\nst 1\n", "e2e4\n", "move ",
         false},
        {"terminal xboard analysis", InputKind::Terminal, true, "xboard\nnew\npost\n", "analyze\n", "\n3 ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir("closed-input-timed");
        TaviProcess tavi(dir.path, c.xboard ? std::vector<std::string>{"-xboard"} : std::vector<std::string>{},
                         c.kind);
        const std::vector<std::string> setup = tavi_test::splitLines(c.setup);
        for (const std::string& line : setup) {
            if (c.xboard)
                tavi.sendLine(line);
            else
                tavi.command(line);
        }
        // Everything before the search has been read and answered.
        if (c.xboard)
            tavi.sendLine("protover 2");
        ASSERT_TRUE(c.xboard ? tavi.waitFor("done=1\n") : tavi.waitFor(TaviProcess::PROMPT, 0, int(setup.size()) + 1))
            << tavi.text;
        const std::size_t from = tavi.text.size();
        const auto start = std::chrono::steady_clock::now();
        tavi.send(c.search);
        // The input closes once the engine is searching (a terminal that is
        // hung up drops what it has not delivered yet).
        ASSERT_TRUE(tavi.waitFor(c.shown, from, 1, 60000)) << tavi.text;
        EXPECT_EQ(tavi.finish(60000), 0) << tavi.text;
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
        if (c.timed) {
            EXPECT_GE(elapsed, 950) << tavi.text;
            EXPECT_NE(tavi.text.find(c.xboard ? "move " : "MOVE = "), std::string::npos) << tavi.text;
        }
        if (!c.timed || c.xboard) continue;
        const std::size_t used = tavi.text.find("TIME USED           = ");
        ASSERT_NE(used, std::string::npos) << tavi.text;
        EXPECT_GE(std::atof(tavi.text.c_str() + used + 22), 0.95) << tavi.text;
    }
}
