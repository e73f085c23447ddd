/*
 * Runs runMoveOrderingTest against a MoveOrderingEngine whose hooks are fixture lambdas: a search
 * that records its depth and returns fixed counts, a clock that advances 250 with each call, and
 * an extensions switch whose settings are recorded. Each test writes FEN files into a per-process
 * temporary directory given as the engine's FEN directory, runs a command string of a file name
 * and a depth, and checks either the printed report or the BadCmdException thrown. Errors must
 * print nothing, and extensions must be switched back on even when the search throws.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/util.h"
#include "files/move_ordering.h"
#include "position/board.h"

namespace {

class MoveOrderingRun : public ::testing::Test {
protected:
    MoveOrderingRun() {
        path = std::filesystem::temp_directory_path() / ("tavi_mo_" + std::to_string(getpid()) + "/");
        std::filesystem::create_directories(path);
        engine.board = &getBoard();
        engine.fenDirectory = path.string();
        engine.setExtensions = [this](bool on) { extensions.push_back(on); };
        // Two positions give 0.50 sec in the report, and 16000 N/sec follows from 2 × (1000 +
        // 3000) = 8000 nodes over that time.
        engine.clock = [this] { return now += 250; };
        engine.search = [this](int depth) {
            depths.push_back(depth);
            // Thrown from inside the run, to test that extensions are restored on the way out.
            if (failSearch) throw BadCmdException("search failed", 2);
            // The report turns these into averages of 1000.0 and 3000.0 and a 90.00% first-move
            // cutoff line, consistent with 90 of 100.
            return MoveOrderingSearchResult{1000, 3000, 100, 90};
        };
    }
    // Removes the FEN files so that each test starts from an empty directory.
    ~MoveOrderingRun() override { std::filesystem::remove_all(path); }
    void write(const std::string& name, const std::string& content) {
        std::ofstream(path / name, std::ios::binary) << content;
    }
    std::filesystem::path path;
    MoveOrderingEngine engine;
    std::vector<bool> extensions;
    std::vector<int> depths;
    std::int64_t now = 0;
    bool failSearch = false;
};

const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

}  // namespace

TEST_F(MoveOrderingRun, ReportsAveragesAndRestoresExtensions) {
    // A CRLF line ending and a blank line between the positions still count as two positions.
    write("pos.fen", std::string(START) + "\r\n\n" + START + "\n");
    std::ostringstream out;
    runMoveOrderingTest("pos.fen 5", engine, out);
    EXPECT_EQ(depths, (std::vector<int>{5, 5}));
    // Extensions are switched off before each search and on after it, so two positions give four
    // entries.
    EXPECT_EQ(extensions, (std::vector<bool>{false, true, false, true}));
    const std::string text = out.str();
    EXPECT_NE(text.find("FEN filename                   = " + (path / "pos.fen").string() + "\n"), std::string::npos);
    EXPECT_NE(text.find("#Positions                     = 2\n"), std::string::npos);
    EXPECT_NE(text.find("Average Nodes (w/o quiescence) = 1000.0\n"), std::string::npos);
    EXPECT_NE(text.find("Average Nodes (quiescence)     = 3000.0\n"), std::string::npos);
    EXPECT_NE(text.find("Beta cutoffs on first move     = 90.00%\n"), std::string::npos);
    EXPECT_NE(text.find("NPS                            = 16000.00 N/sec\n"), std::string::npos);
    EXPECT_NE(text.find("Total time used                = 0.50 sec\n"), std::string::npos);
}

TEST_F(MoveOrderingRun, EmptyFilePrintsDashesNotNan) {
    // Zero positions would make every average a division by zero; the report must print dashes
    // instead.
    write("empty.fen", "");
    std::ostringstream out;
    runMoveOrderingTest("empty.fen 3", engine, out);
    EXPECT_NE(out.str().find("Average Nodes (w/o quiescence) = -\n"), std::string::npos);
    EXPECT_NE(out.str().find("NPS                            = - N/sec\n"), std::string::npos);
    EXPECT_EQ(out.str().find("nan"), std::string::npos);
}

TEST_F(MoveOrderingRun, Errors) {
    write("bad.fen", std::string(START) + "\n\nnot a fen\n");
    // A missing or zero depth gives code 2; a file that cannot be opened or holds an illegal
    // position gives code 3.
    struct Case { std::string args; int code; std::string message; } cases[] = {
        {"pos.fen", 2, "Illegal value for depth."},
        {"pos.fen 0", 2, "Illegal value for depth."},
        {"missing.fen 2", 3, "Couldn't open file."},
        {"bad.fen 2", 3, "Illegal FEN position in " + (path / "bad.fen").string() + ", line 3"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        try {
            runMoveOrderingTest(c.args, engine, out);
            ADD_FAILURE() << c.args;
        } catch (const BadCmdException& e) {
            EXPECT_EQ(e.code, c.code) << c.args;
            EXPECT_EQ(e.message, c.message) << c.args;
        }
        // A failing command writes none of the report.
        EXPECT_TRUE(out.str().empty()) << c.args;
    }
    write("pos.fen", std::string(START) + "\n");
    failSearch = true;
    extensions.clear();
    std::ostringstream sink;
    EXPECT_THROW(runMoveOrderingTest("pos.fen 2", engine, sink), BadCmdException);
    // The last recorded setting must be on, though the search threw.
    EXPECT_EQ(extensions.back(), true);
}

// The whole report, frame included: an empty line and a rule before
// "RESULTS:", a rule and an empty line after the figures.
TEST_F(MoveOrderingRun, ReportLayout) {
    write("pos.fen", std::string(START) + "\n\n" + START + "\n");
    std::ostringstream out;
    runMoveOrderingTest("pos.fen 5", engine, out);
    // The report is framed by two rules of 78 dashes.
    const std::string rule(78, '-');
    EXPECT_EQ(out.str(), "\n" + rule + "\nRESULTS:\n\n" +
                             "FEN filename                   = " + (path / "pos.fen").string() + "\n" +
                             "Searched with depth            = 5\n"
                             "#Positions                     = 2\n"
                             "Average Nodes (w/o quiescence) = 1000.0\n"
                             "Average Nodes (quiescence)     = 3000.0\n"
                             "Beta cutoffs on first move     = 90.00%\n"
                             "NPS                            = 16000.00 N/sec\n"
                             "Total time used                = 0.50 sec\n" +
                             rule + "\n\n");
}
