// Every command that makes a move on the game record, at the console and in
// the protocol, one ply below the record's limit for game moves (accepted)
// and at the limit (refused, with the record and the position as they were).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/line_reader.h"
#include "base/tee_stream.h"
#include "base/util.h"
#include "control/controller.h"
#include "control/xboard.h"
#include "position/board.h"
#include "search/search.h"
#include "tests/cout_capture.h"
#include "tests/search_fixture.h"
#include "tests/tavi_process.h"

namespace {

namespace fs = std::filesystem;

constexpr int LIMIT = GAME_RECORD_SIZE - SEARCH_RECORD_RESERVE;
constexpr const char* RECORD_FULL = "Game record full - no room for another move.";

// The start position at a move number that puts the record at its set-up
// limit, 128 plies below the limit for game moves.
constexpr const char* HIGH_START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1000";

// 128 plies from the start position that never repeat a position a third
// time and keep the fifty-move count low: a round trip of all four knights,
// then for each of six files two pawn steps, each pair followed by another
// round trip. Its last ply is black's c6b8.
std::vector<std::string> longGame() {
    const std::string roundTrip = "g1f3 g8f6 b1c3 b8c6 f3g1 f6g8 c3b1 c6b8 ";
    std::string text = roundTrip;
    for (char file : std::string("abdegh")) {
        for (const char* ranks : {"2376", "3465"}) {
            for (int side = 0; side < 2; ++side)
                text += std::string{file, ranks[2 * side], file, ranks[2 * side + 1], ' '};
            text += roundTrip;
        }
    }
    std::vector<std::string> moves;
    std::istringstream in(text);
    for (std::string move; in >> move;) moves.push_back(move);
    return moves;
}

// A game from the set-up that the pgn command steps through: its first move
// is black's Nc6-b8, as at the ply below the limit.
constexpr const char* STEPPED_GAME =
    "[FEN \"r1bqkbnr/pppppppp/2n5/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1\"]\n\n1... Nb8 2. c3 *\n";

class RecordLimit : public ::testing::Test {
protected:
    void SetUp() override {
        controller = &getController();
        board = controller->board;
        getTeeStream();
        scratch.emplace(fs::temp_directory_path() / ("tavi_record_limit_" + std::to_string(::getpid())));
        // Every search stops at its first time check, as if the next line had come.
        controller->search->setInputPoll(&search_fixture::inputAlwaysWaiting);
        savedPonder = getConfig().ponder;
        getConfig().ponder = false;
    }
    void TearDown() override {
        controller->search->setInputPoll(static_cast<bool (*)()>(&inputWaiting));
        getConfig().ponder = savedPonder;
        search_fixture::resetProtocolGame(*controller);
        scratch.reset();
    }

    template <typename F>
    std::string quiet(F action) {
        CoutCapture capture;
        action();
        return capture.text();
    }

    // One line at the console or to the protocol; the console's refusal
    // message, or the protocol's output.
    std::string run(bool protocol, const std::string& line) {
        std::string said;
        const std::string printed = quiet([&] {
            if (protocol) {
                getXBoardInterface().handleLine(line);
                return;
            }
            try {
                controller->executeCommand(line);
            } catch (const BadCmdException& e) {
                said = e.message;
            }
        });
        return protocol ? printed : said;
    }

    void playUpToOneBelowTheLimit() {
        const std::vector<std::string> moves = longGame();
        ASSERT_EQ(moves.size(), std::size_t(LIMIT - Board::MAX_SETUP_HISTORY));
        ASSERT_EQ(run(false, "new"), "");
        ASSERT_EQ(run(false, std::string("sb ") + HIGH_START), "");
        ASSERT_EQ(board->gamePly(), Board::MAX_SETUP_HISTORY);
        for (std::size_t i = 0; i + 1 < moves.size(); ++i) ASSERT_EQ(run(false, "m " + moves[i]), "") << moves[i];
        ASSERT_EQ(board->gamePly(), LIMIT - 1);
        ASSERT_EQ(controller->gameState & GAMOV, 0);
    }

    Controller* controller = nullptr;
    Board* board = nullptr;
    // Made after the Controller, which reads the bitbase of the test working directory.
    std::optional<tavi_test::ScratchWorkingDirectory> scratch;
    bool savedPonder = true;
};

}  // namespace

TEST_F(RecordLimit, EveryMoveCommandIsAcceptedBelowTheLimitAndRefusedAtIt) {
    std::ofstream("stepped.pgn") << STEPPED_GAME;
    const struct {
        const char* name;
        bool protocol;
        std::vector<std::string> before;  // lines before the game is played up
        const char* below;                // accepted one ply below the limit
        const char* atLimit;              // refused at the limit
        std::string refusal;              // the console's message or the protocol's output
    } rows[] = {
        {"m", false, {}, "m c6b8", "m c2c3", RECORD_FULL},
        {"M", false, {}, "M Nb8", "M c3", RECORD_FULL},
        {"go", false, {"level 40 0:10 0"}, "go", "go", RECORD_FULL},
        {"dd i", false, {}, "dd i", "dd i", RECORD_FULL},
        {"pgn +", false, {"PGN stepped.pgn", "pgn n"}, "pgn +", "pgn +", RECORD_FULL},
        {"user move", true, {}, "c6b8", "c2c3", "Illegal move (" + std::string(RECORD_FULL) + "): c2c3\n"},
        {"usermove", true, {}, "usermove c6b8", "usermove c2c3",
         "Illegal move (" + std::string(RECORD_FULL) + "): c2c3\n"},
        {"engine move", true, {"level 40 0:10 0"}, "go", "go", "resign\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (const std::string& line : row.before) {
            ASSERT_EQ(run(false, line), "") << line;
        }
        playUpToOneBelowTheLimit();
        if (row.protocol) {
            ASSERT_EQ(run(true, "force"), "");
        }

        const std::string below = run(row.protocol, row.below);
        if (row.protocol) {
            EXPECT_EQ(below.find("Illegal move"), std::string::npos) << below;
            EXPECT_EQ(below.find("resign"), std::string::npos) << below;
        } else {
            EXPECT_EQ(below, "");
        }
        ASSERT_EQ(board->gamePly(), LIMIT);
        EXPECT_EQ(board->sideToMove, WHITE);
        EXPECT_TRUE(board->checkInvariants());

        const u32 key = board->hashKey, lock = board->hashLock;
        const HistoryEntry last = board->gameHistory[LIMIT - 1];
        EXPECT_EQ(run(row.protocol, row.atLimit), row.refusal);
        EXPECT_EQ(board->gamePly(), LIMIT);
        EXPECT_EQ(board->hashKey, key);
        EXPECT_EQ(board->hashLock, lock);
        EXPECT_EQ(board->sideToMove, WHITE);
        EXPECT_EQ(board->gameHistory[LIMIT - 1].move.word, last.move.word);
        EXPECT_EQ(board->gameHistory[LIMIT - 1].state, last.state);
        EXPECT_TRUE(board->checkInvariants());
        getXBoardInterface().state = XBoardInterface::IDLE;
    }
}
