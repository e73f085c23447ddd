#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "base/util.h"
#include "files/epd.h"
#include "position/board.h"
#include "tests/child_process.h"
#include "tests/epd_fixture.h"
#include "tests/tavi_process.h"

using namespace epd_test;
using tavi_test::diskContents;
using tavi_test::readFile;

TEST(EpdDates, FormatsInUtc) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 14;
    t.tm_hour = 13;
    t.tm_min = 45;
    t.tm_sec = 17;
    std::time_t when = timegm(&t);
    EXPECT_EQ(formatTimeStamp(when), "13451714122026");
    EXPECT_EQ(formatDateString(when), "14/12/2026");
}

TEST(EpdLine, ReadsPositionAndOperations) {
    Board& board = getBoard();
    struct Case {
        std::string line;
        bool ok;
        std::string id;
        int kind;
        std::vector<std::string> moves;
    } cases[] = {
        {"2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - bm Qg6; id \"WAC.001\";", true,
         "\"WAC.001\"", EPD_KIND_BEST, {"g3g6"}},
        {std::string(MATE_IN_ONE) + " am Ra8 Rb1; id \"x\";", true, "\"x\"", EPD_KIND_AVOID, {"a1a8", "a1b1"}},
        {std::string(MATE_IN_ONE) + " c0; id \"y\";", true, "\"y\"", EPD_KIND_NONE, {}},
        {std::string(MATE_IN_ONE) + " bm ; id \"e\";", true, "\"e\"", EPD_KIND_BEST, {}},
        {std::string(MATE_IN_ONE) + " bm Ra8; am Rb1;", false, "", 0, {}},
        {std::string(MATE_IN_ONE) + " bm Ra8  Rb1;", false, "", 0, {}},
        {std::string(MATE_IN_ONE) + " bm Rh8;", false, "", 0, {}},
        {"6k1/5ppp/8/8/8/8/8/R5K1 w -", false, "", 0, {}},
        {"6k1/5ppp/8/8/8/8/8/R5KK w - - bm Ra8;", false, "", 0, {}},
    };
    for (const Case& c : cases) {
        std::string id;
        int kind = -1;
        std::vector<Move> moves;
        ASSERT_EQ(parseEPDLine(c.line, id, kind, moves, board), c.ok) << c.line;
        if (!c.ok) continue;
        EXPECT_EQ(id, c.id) << c.line;
        EXPECT_EQ(kind, c.kind) << c.line;
        ASSERT_EQ(moves.size(), c.moves.size()) << c.line;
        for (std::size_t i = 0; i < moves.size(); ++i) EXPECT_EQ(moves[i].toCoordinates(), c.moves[i]);
    }
}

TEST_F(EpdRun, RecordedRunWritesEveryReport) {
    writeSuite("suite.epd");
    std::ostringstream out;
    runEpdSuite("+ suite.epd 1", engine, out);
    const std::string text = out.str();
    EXPECT_EQ(fixedTime, 1000);
    EXPECT_EQ(searchTimes.size(), 3u);
    EXPECT_NE(text.find("TEST SUITE NO.1   ID = \"T.1\""), std::string::npos);
    EXPECT_NE(text.find("STATUS      = SUCCESS :)"), std::string::npos);
    EXPECT_NE(text.find("STATUS      = NO SUCCESS :("), std::string::npos);
    EXPECT_NE(text.find("DID NOT FIND AM OR BM IN LINE 5   SKIPPING"), std::string::npos);
    EXPECT_NE(text.find("ERROR IN suite.epd\nCOULDN'T PARSE LINE 6\n"), std::string::npos);
    EXPECT_NE(text.find("SCORE                        = 1/3"), std::string::npos);
    EXPECT_NE(text.find("AVER. DEPTH IN UNSOLVED POS. = 3.00"), std::string::npos);
    EXPECT_NE(text.find("TIME                         = 0.01"), std::string::npos);
    EXPECT_NE(text.find("Result appended to 'results.unl'."), std::string::npos);
    EXPECT_EQ(readFile("loser.epd"), SUITE_LOSERS);
    EXPECT_EQ(readFile(RUN_FILE), SUITE_SOLVE_TIMES);
    EXPECT_EQ(readFile("results.unl"), SUITE_RESULTS_LINE);
}

// Every field of the results line and every figure of the statistic against
// values worked out by hand, with settings unlike the defaults: a 64 MB
// table, 7 seconds per position, and searches that differ from position to
// position. A mate score is one above 9500; the cut-off share is the ratio of
// the sums, not the mean of the ratios (which would be 43.67).
TEST_F(EpdRun, EveryFigureOfARecordedRunWorkedOutByHand) {
    std::filesystem::create_directory("suites");
    {
        std::ofstream f("suites/hand.epd", std::ios::binary);
        f << MATE_IN_ONE << " bm Ra8; id \"A\";\n"
          << MATE_IN_ONE << " am Ra8; id \"B\";\n"
          << MATE_IN_ONE << " bm Rb1; id \"C\";\n"
          << MATE_IN_ONE << " bm Ra8 Rb1; id \"D\";\n";
    }
    engine.hashSizeBytes = 64 * 1048576;
    struct Search {
        int to;  // the engine's rook move from a1: to a8 (0) or b1 (57)
        int score, depth;
        std::int64_t solveTime;
        double nodes, betaCutoffs, firstMoveCutoffs;
    };
    const Search searches[] = {
        {0, 9501, 5, 1234, 1000, 40, 30},    // A solved
        {0, 9500, 7, -1, 2500, 10, 2},       // B not solved: Ra8 is to be avoided
        {0, -30, 4, -1, 4000, 50, 18},       // C not solved
        {57, 99990, 9, 2345, 6500, 0, 0},    // D solved
    };
    std::size_t next = 0;
    engine.search = [&](std::int64_t ms, const std::vector<Move>&, bool) {
        searchTimes.push_back(ms);
        const Search& s = searches[next++];
        EpdSearchResult r;
        r.move = Move::make(56, s.to, ROOK);
        r.score = s.score;
        r.depth = s.depth;
        r.solveTime = s.solveTime;
        r.nodes = s.nodes;
        r.betaCutoffs = s.betaCutoffs;
        r.firstMoveCutoffs = s.firstMoveCutoffs;
        return r;
    };
    std::ostringstream out;
    runEpdSuite("+ suites/hand.epd 7", engine, out);
    EXPECT_EQ(fixedTime, 7000);
    EXPECT_EQ(searchTimes, (std::vector<std::int64_t>{7000, 7000, 7000, 7000}));
    // 2 of 4 solved; unsolved depths (7 + 4) / 2; solve times 1.234 + 2.345 s.
    EXPECT_NE(out.str().find("\n\nSTATISTIC FOR suites/hand.epd\n\n"
                             "SCORE                        = 2/4\n"
                             "AVER. DEPTH IN UNSOLVED POS. = 5.50\n"
                             "TIME                         = 3.58\n"),
              std::string::npos)
        << out.str();
    EXPECT_EQ(readFile(runFile("hand.epd")), "1234\n-1\n-1\n2345\n");
    // 64 MB; nodes 14000 / 4; 2 mate scores; cut-offs 50 * 100 / 100.
    EXPECT_EQ(readFile("results.unl"),
              "hand.epd||tavi|0.19 QV|64||14/12/2026|4|2|7|5.50|3500.00|3.58|2|50.00|" + runFile("hand.epd") + "\n");
}

TEST_F(EpdRun, FilterAndPlainRun) {
    writeSuite("suite.epd");
    std::ostringstream out;
    runEpdSuite("suite.epd 2 T.4", engine, out);
    EXPECT_EQ(searchTimes, std::vector<std::int64_t>{2000});
    EXPECT_FALSE(std::filesystem::exists("results.unl"));
    // Lines without an identifier are never filtered: the garbage line is read.
    EXPECT_NE(out.str().find("COULDN'T PARSE LINE 6"), std::string::npos);
}

// The suite is loser.epd itself, under its own name, another path or a link:
// it is read whole before the file is emptied.
TEST_F(EpdRun, LosersOfTheLoserFileAreRewrittenSafely) {
    std::filesystem::create_symlink("loser.epd", "again.epd");
    for (const char* suite : {"loser.epd", "./loser.epd", "again.epd"}) {
        writeSuite("loser.epd");
        searchTimes.clear();
        std::ostringstream out;
        runEpdSuite(std::string(suite) + " 1", engine, out);
        EXPECT_EQ(searchTimes.size(), 3u) << suite;
        EXPECT_EQ(readFile("loser.epd"), SUITE_LOSERS) << suite;
    }
}

TEST_F(EpdRun, ArgumentErrorsChangeNothing) {
    writeSuite("suite.epd");
    struct Case { const char* args; int code; } cases[] = {
        {"suite.epd", 2}, {"suite.epd 0", 2}, {"suite.epd abc", 2}, {"+ suite.epd", 2},
        {"missing.epd 1", 3}, {". 1", 3},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        try {
            runEpdSuite(c.args, engine, out);
            ADD_FAILURE() << c.args;
        } catch (const BadCmdException& e) {
            EXPECT_EQ(e.code, c.code) << c.args;
        }
    }
    EXPECT_EQ(fixedTime, 0);
    EXPECT_FALSE(std::filesystem::exists("loser.epd"));
}

namespace fs = std::filesystem;

// Every report is opened before anything changes: one that cannot be written
// is named in the refusal, the reports opened before it take back the files
// they created, and the disk, the clock and the board's searches stay as they
// were. The suite may be loser.epd itself or another file beside earlier losers.
TEST_F(EpdRun, AReportThatCannotBeOpenedIsRefusedBeforeAnythingChanges) {
    enum Blocker { DIRECTORY, PIPE, LINK_LOOP };
    struct Case {
        const char* report;
        Blocker blocker;
    } cases[] = {
        {RUN_FILE.c_str(), DIRECTORY}, {"loser.epd", DIRECTORY},   {"loser.epd", PIPE},
        {"loser.epd", LINK_LOOP}, {"results.unl", DIRECTORY}, {"results.unl", PIPE},
    };
    for (const Case& c : cases) {
        for (const char* suite : {"suite.epd", "loser.epd"}) {
            const std::string report = c.report == RUN_FILE ? runFile(suite) : std::string(c.report);
            if (report == "loser.epd" && std::string(suite) == "loser.epd") continue;
            for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
            writeSuite(suite);
            if (std::string(suite) != "loser.epd" && report != "loser.epd") {
                std::ofstream("loser.epd") << "earlier losers\n";
            }
            if (report != "results.unl") {
                std::ofstream("results.unl") << "earlier run\n";
            }
            if (c.blocker == DIRECTORY) fs::create_directory(report);
            if (c.blocker == PIPE) {
                ASSERT_EQ(::mkfifo(report.c_str(), 0644), 0);  // nobody reads it
            }
            if (c.blocker == LINK_LOOP) {
                fs::create_symlink(report + ".2", report);
                fs::create_symlink(report, report + ".2");
            }
            SCOPED_TRACE(report + " with the suite " + suite);
            const auto before = diskContents();
            std::ostringstream out;
            try {
                runEpdSuite(std::string("+ ") + suite + " 1", engine, out);
                ADD_FAILURE() << "not refused";
            } catch (const BadCmdException& e) {
                EXPECT_EQ(e.message, "Couldn't write '" + report + "'.");
                EXPECT_EQ(e.code, 3);
            }
            EXPECT_EQ(diskContents(), before);
            EXPECT_EQ(fixedTime, 0);
            EXPECT_TRUE(searchTimes.empty());
        }
    }
}

namespace {

struct FileState {
    std::uint64_t inode = 0;
    mode_t mode = 0;
    uid_t owner = 0;
    nlink_t links = 0;
    bool operator==(const FileState&) const = default;
};

FileState stateOf(const std::string& path) {
    // The 64-bit call, which the 32-bit build needs for large inode numbers.
    struct stat64 s{};
    EXPECT_EQ(::stat64(path.c_str(), &s), 0) << path;
    return {s.st_ino, mode_t(s.st_mode & 07777), s.st_uid, s.st_nlink};
}

}  // namespace

// loser.epd is written in place: the file keeps its inode, mode, owner (as
// root: a file of another user) and its other links; a link to it stays a
// link, and a link to the null device (losers thrown away) is written to.
TEST_F(EpdRun, TheLoserFileKeepsWhatTheUserSet) {
    writeSuite("suite.epd");
    // As root, a null device of the test's own: a writer that replaced the
    // file a link names would otherwise replace the machine's /dev/null.
    std::string nullDevice = "/dev/null";
    // A file system mounted without devices refuses to open it: then /dev/null.
    if (::geteuid() == 0 && ::mknod("null.device", S_IFCHR | 0666, makedev(1, 3)) == 0) {
        if (std::ofstream("null.device")) {
            nullDevice = (fs::current_path() / "null.device").string();
        } else {
            fs::remove("null.device");
        }
    }
    std::ofstream("losers.kept") << "earlier losers\n";
    ::chmod("losers.kept", 0600);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown("losers.kept", tavi_test::UNPRIVILEGED_ID, tavi_test::UNPRIVILEGED_ID), 0);
    }
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* written;  // the file that gets the losers
    } cases[] = {
        {"hard link", [] { fs::create_hard_link("losers.kept", "loser.epd"); }, "losers.kept"},
        {"link", [] { fs::create_symlink("losers.kept", "loser.epd"); }, "losers.kept"},
        {"link to the null device", [&] { fs::create_symlink(nullDevice, "loser.epd"); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove("loser.epd");
        c.prepare();
        const FileState before = stateOf("losers.kept");
        std::ostringstream out;
        runEpdSuite("suite.epd 1", engine, out);
        EXPECT_NE(out.str().find("\nLoser-positions written to 'loser.epd'.\n"), std::string::npos) << out.str();
        EXPECT_EQ(stateOf("losers.kept"), before);
        EXPECT_EQ(readFile("losers.kept"), c.written ? SUITE_LOSERS : "earlier losers\n");
        if (!c.written) {
            EXPECT_TRUE(fs::is_character_file(nullDevice));
            EXPECT_TRUE(fs::is_symlink("loser.epd"));
        }
        if (c.written) {
            std::ofstream("losers.kept", std::ios::trunc) << "earlier losers\n";
        }
    }
}

// Without root rights: a loser.epd the user may not write is refused with
// nothing changed, and one the user may write is written although its
// directory is closed to the user.
TEST_F(EpdRun, WhetherTheUserMayWriteTheLoserFileDecides) {
    writeSuite("suite.epd");
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        mode_t fileMode;
        bool written;
    } cases[] = {{"read-only file", 0444, false}, {"writable file", 0666, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream("loser.epd", std::ios::trunc) << "earlier losers\n";
        ::chmod("loser.epd", root ? c.fileMode : (c.fileMode & 0600));
        // Root's directory is closed to the unprivileged user anyway.
        if (!root) ::chmod(".", 0555);
        const auto before = diskContents();
        const int status = tavi_test::runInChild(
            [this] {
                std::ostringstream out;
                try {
                    runEpdSuite("suite.epd 1", engine, out);
                } catch (const BadCmdException& e) {
                    return e.message == "Couldn't write 'loser.epd'." && e.code == 3 && fixedTime == 0 ? 10 : 11;
                }
                return out.str().find("\nLoser-positions written to 'loser.epd'.\n") != std::string::npos ? 20 : 21;
            },
            {.unprivileged = true});
        ::chmod(".", 0755);
        if (status == tavi_test::CHILD_STILL_PRIVILEGED) GTEST_SKIP() << "cannot run as an unprivileged user";
        EXPECT_EQ(status, c.written ? 20 : 10);
        if (c.written) {
            EXPECT_EQ(readFile("loser.epd"), SUITE_LOSERS);
        } else {
            EXPECT_EQ(diskContents(), before);
        }
    }
}

// A report that fills the disk (/dev/full under its name) is named after the
// run; the other reports stand.
TEST_F(EpdRun, AReportOnAFullDiskIsReportedAndTheOthersStand) {
    const std::string losersLine = "\nLoser-positions written to 'loser.epd'.\n";
    const std::string resultsLine = "Result appended to 'results.unl'.\n";
    struct Case {
        const char* report;
        std::string shown;
    } cases[] = {
        {RUN_FILE.c_str(), losersLine + "Error - Couldn't write '" + RUN_FILE + "'.\n" + resultsLine},
        {"loser.epd", "\nError - Couldn't write 'loser.epd'.\n" + resultsLine},
        {"results.unl", losersLine + "Error - Couldn't append result to 'results.unl'.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
        writeSuite("suite.epd");
        fs::create_symlink("/dev/full", c.report);
        std::ostringstream out;
        runEpdSuite("+ suite.epd 1", engine, out);
        const std::string text = out.str();
        EXPECT_EQ(text.substr(text.find("\nTIME ")), "\nTIME                         = 0.01\n" + c.shown);
        const std::map<std::string, std::string> standing = {
            {"loser.epd", SUITE_LOSERS}, {RUN_FILE, SUITE_SOLVE_TIMES}, {"results.unl", SUITE_RESULTS_LINE}};
        for (const auto& [name, content] : standing) {
            if (name != c.report) {
                EXPECT_EQ(readFile(name), content) << name;
            }
        }
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
}

// results.unl is only ever appended to: two recorded runs in one session
// add their lines behind the one already there, each whole and in order.
TEST_F(EpdRun, RecordedRunsAppendTheirLinesBehindEarlierOnes) {
    writeSuite("suite.epd");
    std::ofstream("results.unl") << "earlier run\n";
    for (int run = 0; run < 2; ++run) {
        std::ostringstream out;
        runEpdSuite("+ suite.epd 1", engine, out);
        EXPECT_NE(out.str().find("\nResult appended to 'results.unl'.\n"), std::string::npos) << out.str();
    }
    EXPECT_EQ(readFile("results.unl"), "earlier run\n" + SUITE_RESULTS_LINE + SUITE_RESULTS_LINE);
}

// A results line that the disk cuts short is taken back, so the next run's
// line does not run on from a fragment; the run reports the failure.
TEST_F(EpdRun, AResultsLineCutShortIsTakenBack) {
    writeSuite("suite.epd");
    const std::string earlier(300, '=');
    std::ofstream("results.unl") << earlier << "\n";
    const int status = tavi_test::runInChild([this, &earlier] {
        // Room for the other reports and for 20 bytes of the line only.
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{rlim_t(earlier.size() + 1 + 20), rlim_t(earlier.size() + 1 + 20)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::ostringstream out;
        runEpdSuite("+ suite.epd 1", engine, out);
        return out.str().find("\nError - Couldn't append result to 'results.unl'.\n") != std::string::npos ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile("results.unl"), earlier + "\n");
    EXPECT_EQ(readFile("loser.epd"), SUITE_LOSERS);
}

// The whole report of a run, line by line: each searched position's block
// (the fake search prints nothing between its two halves), the warning and
// error lines, the separators, and the lines before and in the statistic.
TEST_F(EpdRun, ReportLayout) {
    writeSuite("suite.epd");
    std::ostringstream out;
    runEpdSuite("+ suite.epd 1", engine, out);
    const std::string rule = std::string(69, '-') + "\n";
    const std::string line1 = std::string(MATE_IN_ONE) + " bm Ra8; id \"T.1\";";
    const std::string line2 = std::string(MATE_IN_ONE) + " am Ra8; id \"T.2\";";
    const std::string line4 = std::string(MATE_IN_ONE) + " bm Rb1; id \"T.4\";";
    const auto block = [](const std::string& line, const std::string& id, int number, const char* type,
                          const char* moves, const char* status) {
        return "\n    ***** POSITION: " + id + " *****\n\nEPD: " + line + "\n\n" + "\nTEST SUITE NO." +
               std::to_string(number) + "   ID = " + id + "\n\nTYPE        = " + type + "\nMOVELIST    = " + moves +
               "\nENGINE MOVE = a1a8\nSTATUS      = " + status + "\n";
    };
    EXPECT_EQ(out.str(), block(line1, "\"T.1\"", 1, "best move", "a1a8 ", "SUCCESS :)") + rule +
                             block(line2, "\"T.2\"", 2, "avoid move", "a1a8 ", "NO SUCCESS :(") + rule +
                             block(line4, "\"T.4\"", 3, "best move", "a1b1 ", "NO SUCCESS :(") + rule +
                             "WARNING\nDID NOT FIND AM OR BM IN LINE 5   SKIPPING\n"
                             "ERROR IN suite.epd\nCOULDN'T PARSE LINE 6\n" +
                             rule +
                             "\n\nSTATISTIC FOR suite.epd\n\n"
                             "SCORE                        = 1/3\n"
                             "AVER. DEPTH IN UNSOLVED POS. = 3.00\n"
                             "TIME                         = 0.01\n"
                             "\nLoser-positions written to 'loser.epd'.\n"
                             "Result appended to 'results.unl'.\n");
}
