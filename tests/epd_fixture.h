// The suite runner with a fake engine in a scratch working directory, where
// it writes its reports: a six-line suite and what its run leaves in each
// report.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/epd.h"
#include "position/board.h"
#include "tests/tavi_process.h"

namespace epd_test {

inline const char* const MATE_IN_ONE = "6k1/5ppp/8/8/8/8/8/R5K1 w - -";
// The losers of the suite that EpdRun::writeSuite writes, as the loser file holds them.
inline const std::string SUITE_LOSERS =
    std::string(MATE_IN_ONE) + " am Ra8; id \"T.2\";\n" + MATE_IN_ONE + " bm Rb1; id \"T.4\";\n";

// The per-run file of a suite: its name and the run's time stamp at the
// fixture's clock.
inline std::string runFile(const std::string& suite) { return suite + "13451714122026"; }
inline const std::string RUN_FILE = runFile("suite.epd");
// What a recorded run of the suite writes to its per-run file.
inline const std::string SUITE_SOLVE_TIMES = "7\n-1\n-1\n";
// The line that a run of the suite appends to results.unl.
inline const std::string SUITE_RESULTS_LINE =
    "suite.epd||tavi|0.19 QV|16||14/12/2026|3|1|1|3.00|1000.00|0.01|3|90.00|" + RUN_FILE + "\n";

class EpdRun : public ::testing::Test {
protected:
    EpdRun() {
        engine.board = &getBoard();
        engine.hashSizeBytes = 16 * 1048576;
        engine.setFixedMoveTime = [this](std::int64_t ms) { fixedTime = ms; };
        engine.clock = [] { return std::time_t(1797255917); };  // 13:45:17 UTC, 14 Dec 2026
        // The fake engine always plays Ra8, solved after 7 ms, at depth 3.
        engine.search = [this](std::int64_t ms, const std::vector<Move>& moves, bool bestMode) {
            searchTimes.push_back(ms);
            EpdSearchResult r;
            r.move = Move::make(56, 0, ROOK);
            r.score = 99999;
            r.depth = 3;
            bool listed = containsMove(r.move, moves);
            r.solveTime = listed == bestMode ? 7 : -1;
            r.nodes = 1000;
            r.betaCutoffs = 10;
            r.firstMoveCutoffs = 9;
            return r;
        };
    }
    void writeSuite(const std::string& name) {
        std::ofstream f(name, std::ios::binary);
        f << MATE_IN_ONE << " bm Ra8; id \"T.1\";\r\n"
          << MATE_IN_ONE << " am Ra8; id \"T.2\";\n"
          << "\n"
          << MATE_IN_ONE << " bm Rb1; id \"T.4\";\n"
          << MATE_IN_ONE << " id \"T.5\";\n"
          << "garbage\n";
    }
    // The runner writes its report files into the working directory.
    const tavi_test::ScratchWorkingDirectory scratch{std::filesystem::temp_directory_path() /
                                                     ("tavi_epd_" + std::to_string(getpid()))};
    EpdEngine engine;
    std::int64_t fixedTime = 0;
    std::vector<std::int64_t> searchTimes;
};

}  // namespace epd_test
