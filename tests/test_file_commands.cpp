// The console commands over files: the PGN commands, createbook, runepd and
// testmo, run through the Controller's dispatcher on the engine's own Board.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "base/config.h"
#include "base/tee_stream.h"
#include "base/util.h"
#include "control/controller.h"
#include "files/pgn_reader.h"
#include "position/board.h"
#include "position/hash.h"
#include "position/notation.h"
#include "search/search.h"
#include "tests/tavi_process.h"

namespace {

namespace fs = std::filesystem;

using tavi_test::readFile;

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string dataFile(const char* name) { return std::string(TAVI_DATA_DIR) + "/" + name; }

struct Outcome {
    bool failed = false;
    std::string message;
    int code = 0;
};

// Every test runs in a directory of its own (the commands write "error.log",
// books and report files into the working directory, and tests run in
// parallel), with the console captured. The Controller is built first, in the
// test working directory, where "kedb.kpk" lies.
class FileCommands : public ::testing::Test {
protected:
    void SetUp() override {
        savedConsole = std::cout.rdbuf(console.rdbuf());
        controller = &getController();
        board = controller->board;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        scratch.emplace(scratchRoot() / (std::string(info->test_suite_name()) + "." + info->name()));

        Config& config = getConfig();
        config.pgnDirectory.clear();
        config.bookDirectory.clear();
        config.epdDirectory.clear();
        config.fenDirectory.clear();
        controller->pgnGameLoaded = false;
        controller->pgnMoveCursor = 0;
        getTeeStream();  // the log file is created where the first test runs
        takeConsole();
    }
    void TearDown() override {
        std::cout.rdbuf(savedConsole);
        scratch.reset();
        // The process's folder too, once empty: the next test makes it again.
        std::error_code ec;
        fs::remove(scratchRoot(), ec);
    }

    static const fs::path& scratchRoot() {
        static const fs::path root = fs::temp_directory_path() / ("tavi_filecmds_" + std::to_string(getpid()));
        return root;
    }

    Outcome run(const std::string& line) {
        Outcome outcome;
        try {
            controller->executeCommand(line);
        } catch (const BadCmdException& e) {
            outcome.failed = true;
            outcome.message = e.message;
            outcome.code = e.code;
        }
        return outcome;
    }
    void expectOk(const std::string& line) {
        const Outcome outcome = run(line);
        EXPECT_FALSE(outcome.failed) << line << ": " << outcome.message;
    }
    void expectError(const std::string& line, const std::string& message, int code) {
        const Outcome outcome = run(line);
        EXPECT_TRUE(outcome.failed) << line;
        EXPECT_EQ(outcome.message, message) << line;
        EXPECT_EQ(outcome.code, code) << line;
    }
    // Console text since the last call.
    std::string takeConsole() {
        std::string text = console.str();
        console.str("");
        return text;
    }

    // Keys of the positions of a game from its start, as SAN moves read from
    // the given start position (empty for the standard start).
    std::vector<u32> keysAlong(const std::string& fen, const std::vector<std::string>& sans) {
        std::vector<u32> keys;
        if (fen.empty()) {
            board->newGame();
        } else {
            std::string text = fen;
            EXPECT_TRUE(board->setupFEN(text));
        }
        board->generateMoves(0, true);
        keys.push_back(board->hashKey);
        for (const std::string& san : sans) {
            int error = 0;
            const Move move = parseSAN(san, error, *board);
            EXPECT_EQ(error, SAN_FOUND) << san;
            board->makeMove(move);
            board->generateMoves(0, true);
            keys.push_back(board->hashKey);
        }
        return keys;
    }

    // Ply list 0 lists exactly the moves generated afresh for the Board's position.
    void expectListBelongsToPosition() {
        const PlyMoveList saved = board->plyLists[0];
        board->generateMoves(0, true);
        ASSERT_EQ(saved.count, board->plyLists[0].count);
        for (int i = 0; i < saved.count; ++i) EXPECT_TRUE(saved.moves[i].sameWord(board->plyLists[0].moves[i]));
    }

    Controller* controller = nullptr;
    Board* board = nullptr;
    std::optional<tavi_test::ScratchWorkingDirectory> scratch;
    std::ostringstream console;
    std::streambuf* savedConsole = nullptr;
};

const char* THREE_GAMES =
    "[Event \"one\"]\n[White \"A\"]\n[Black \"B\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 1-0\n\n"
    "[Event \"two\"]\n[Result \"0-1\"]\n\n1. d4 {a comment} d5 (1... Nf6 2. c4) 2. c4 $1 e6 0-1\n\n"
    "[Event \"three\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]\n[Result \"*\"]\n\n1. e3 Kd7 2. Kd2 *\n";

const char* THREE_GAMES_FEN = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";

}  // namespace

TEST_F(FileCommands, PgnCommandsRefuseWithoutAFileOrGame) {
    writeFile("empty.pgn", "");
    fs::create_directory("folder.pgn");
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {"pgn +", "No PGN-File open."},
        {"pgn #", "No PGN-File open."},
        {"PGNnext", "No PGN-File open."},
        {"PGN", "File not found."},
        {"PGN missing.pgn", "File not found."},
        {"PGN folder.pgn", "File not found."},
        {"PGNscan missing.pgn", "File not found."},
        {"PGN empty.pgn", "No match."},
        {"PGNscan empty.pgn", "No match."},
    };
    for (const Case& c : cases) {
        expectError(c.line, c.message, 6);
        EXPECT_FALSE(controller->pgnGameLoaded) << c.line;
    }
    // The loaded-game check comes before the action is looked at.
    expectError("pgn x", "No PGN-File open.", 6);
}

TEST_F(FileCommands, OpenAndNextReadEveryGameAndPlayItOnTheBoard) {
    writeFile("three.pgn", THREE_GAMES);
    const std::vector<u32> one = keysAlong("", {"e4", "e5", "Nf3"});
    const std::vector<u32> two = keysAlong("", {"d4", "d5", "c4", "e6"});
    const std::vector<u32> three = keysAlong(THREE_GAMES_FEN, {"e3", "Kd7", "Kd2"});

    expectOk("PGN three.pgn");
    EXPECT_TRUE(controller->pgnGameLoaded);
    EXPECT_EQ(board->hashKey, one.back());
    EXPECT_EQ(controller->pgnMoveCursor, 3);
    EXPECT_EQ(getPGNDatabase().tags().at("White"), "A");
    expectListBelongsToPosition();

    expectOk("PGNnext");
    EXPECT_EQ(board->hashKey, two.back());
    EXPECT_EQ(controller->pgnMoveCursor, 4);
    expectOk("PGNnext ignored words");
    EXPECT_EQ(board->hashKey, three.back());
    EXPECT_EQ(controller->pgnMoveCursor, 3);
    expectError("PGNnext", "No more games in database.", 6);
    EXPECT_TRUE(controller->pgnGameLoaded);

    // The reader's log of the run.
    const std::string log = readFile("error.log");
    EXPECT_NE(log.find("[Event ---> three]"), std::string::npos);
    EXPECT_NE(log.find("====> RESULT *"), std::string::npos);

    // A later failing open keeps the flag.
    expectError("PGN missing.pgn", "File not found.", 6);
    EXPECT_TRUE(controller->pgnGameLoaded);
}

TEST_F(FileCommands, SteppingWalksTheGameForwardAndBack) {
    writeFile("three.pgn", THREE_GAMES);
    const std::vector<u32> one = keysAlong("", {"e4", "e5", "Nf3"});
    const std::vector<u32> three = keysAlong(THREE_GAMES_FEN, {"e3", "Kd7", "Kd2"});
    expectOk("PGN three.pgn");

    // Right after reading the Board stands at the game's end: "+" makes nothing.
    expectOk("pgn +");
    EXPECT_EQ(board->hashKey, one.back());

    expectOk("pgn new");
    EXPECT_EQ(board->hashKey, one[0]);
    EXPECT_EQ(controller->pgnMoveCursor, 0);
    EXPECT_EQ(controller->gameState, WTM | WAIT_MV);
    expectOk("pgn -");  // nothing to take back at the start
    EXPECT_EQ(board->hashKey, one[0]);
    EXPECT_EQ(controller->pgnMoveCursor, 0);

    for (int k = 1; k <= 3; ++k) {
        expectOk("pgn +");
        EXPECT_EQ(board->hashKey, one[std::size_t(k)]) << k;
        EXPECT_EQ(controller->pgnMoveCursor, k);
    }
    expectOk("pgn +");  // past the end: nothing
    EXPECT_EQ(board->hashKey, one[3]);
    EXPECT_EQ(controller->pgnMoveCursor, 3);

    expectOk("pgn -");
    EXPECT_EQ(board->hashKey, one[2]);
    EXPECT_EQ(controller->pgnMoveCursor, 2);
    EXPECT_NE(controller->gameState & WTM, 0);  // white to move again after 1. e4 e5
    expectOk("pgn +");
    EXPECT_EQ(board->hashKey, one[3]);
    expectListBelongsToPosition();

    // Unknown actions and no argument do nothing.
    takeConsole();
    expectOk("pgn");
    expectOk("pgn x");
    EXPECT_EQ(board->hashKey, one[3]);
    EXPECT_EQ(takeConsole(), "");

    // A game with a FEN tag starts from it.
    expectOk("PGNnext");
    expectOk("PGNnext");
    expectOk("pgn n");
    EXPECT_EQ(board->hashKey, three[0]);
    expectOk("pgn +");
    EXPECT_EQ(board->hashKey, three[1]);
}

TEST_F(FileCommands, ForwardStepRefusesAMoveThatDoesNotFitThePosition) {
    writeFile("one.pgn", "1. e4 e5 2. Nf3 Nc6 1/2-1/2\n");
    expectOk("PGN one.pgn");
    expectOk("pgn n");
    // The user plays another move in between.
    int error = 0;
    board->makeMove(parseSAN("d4", error, *board));
    board->generateMoves(0, true);
    const u32 key = board->hashKey;
    expectError("pgn +", "The next game move does not fit the position.", 6);
    EXPECT_EQ(board->hashKey, key);
    EXPECT_EQ(controller->pgnMoveCursor, 0);
    EXPECT_EQ(board->movesSinceSetup(), 1);
    expectListBelongsToPosition();
}

TEST_F(FileCommands, StepsRecomputeTheGameState) {
    writeFile("mate.pgn", "1. f3 e5 2. g4 Qh4# 0-1\n");
    expectOk("PGN mate.pgn");
    takeConsole();
    expectOk("pgn #");
    EXPECT_EQ(controller->pgnMoveCursor, 4);
    EXPECT_NE(controller->gameState & GAMOV, 0);
    EXPECT_NE(controller->gameState & CHECK, 0);
    EXPECT_NE(controller->gameState & WTM, 0);
    // One move back: black to move, no check; the game-over flag stays.
    expectOk("pgn -");
    EXPECT_EQ(controller->pgnMoveCursor, 3);
    EXPECT_EQ(controller->gameState & (CHECK | WTM), 0);
    EXPECT_NE(controller->gameState & GAMOV, 0);
    // Back to the start rewrites the whole word.
    expectOk("pgn n");
    EXPECT_EQ(controller->gameState, WTM | WAIT_MV);
    expectOk("pgn +");
    expectOk("pgn +");
    expectOk("pgn +");
    expectOk("pgn +");
    EXPECT_NE(controller->gameState & GAMOV, 0);
    EXPECT_EQ(controller->gameState & REM, 0);
}

TEST_F(FileCommands, GamesUpToTheRecordAreReadAndMovesRefuseAtTheReserve) {
    // A game is read as long as it fits the record (its last entry stays free
    // for the legality tests); whatever makes moves or searches afterwards
    // (a step, the replay, an engine move) refuses at the search's reserve,
    // and book creation replays what was read.
    const int reserveLimit = GAME_RECORD_SIZE - SEARCH_RECORD_RESERVE;
    const int readLimit = GAME_RECORD_SIZE - 1;
    const std::string full = "Game record full - no room for another move.";
    const char* const cycle[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
    for (const int plies : {reserveLimit, reserveLimit + 1, readLimit, readLimit + 1}) {
        std::string text;
        for (int i = 0; i < plies; ++i) text += std::string(cycle[i % 4]) + " ";
        writeFile("long.pgn", text + "*\n");
        const bool tooLong = plies > readLimit;
        const int read = tooLong ? readLimit : plies;
        const bool beyondReserve = read > reserveLimit;
        const Outcome opened = run("PGN long.pgn");
        EXPECT_EQ(opened.message, tooLong ? "Game too long." : "") << plies;
        EXPECT_EQ(board->gamePly(), read) << plies;
        EXPECT_EQ(controller->pgnMoveCursor, read) << plies;
        EXPECT_EQ(readFile("error.log").find("-> Game too long: game 1 goes beyond ply 511 in line 1\n") !=
                      std::string::npos,
                  tooLong)
            << plies;

        struct Step {
            const char* line;
            std::string refusal;  // "" when the command works
            int plyAfter;
        } steps[] = {
            {"pgn +", "", read},  // at the game's end: the state is recomputed
            {"dd m", "", read},
            {"go", full, read},
            {"pgn #", beyondReserve ? full : "", reserveLimit},
            {"pgn -", "", reserveLimit - 1},
            {"pgn +", "", reserveLimit},
            {"pgn +", beyondReserve ? full : "", reserveLimit},
        };
        for (const Step& step : steps) {
            const Outcome outcome = run(step.line);
            EXPECT_EQ(outcome.message, step.refusal) << plies << " " << step.line;
            EXPECT_EQ(board->gamePly(), step.plyAfter) << plies << " " << step.line;
            EXPECT_TRUE(board->checkInvariants()) << plies << " " << step.line;
            expectListBelongsToPosition();
        }
        EXPECT_EQ(controller->pgnMoveCursor, reserveLimit) << plies;

        const Outcome book = run("createbook long.pgn long.bin 600");
        EXPECT_EQ(book.message, tooLong ? "Game too long." : "") << plies;
        EXPECT_EQ(board->gamePly(), read) << plies;
        EXPECT_TRUE(board->checkInvariants()) << plies;
        // After a book the cursor stands at the replayed end; after a failed
        // one it is where stepping left it, behind the record's reserve.
        EXPECT_EQ(run("pgn +").message, tooLong ? full : "") << plies;
        EXPECT_EQ(board->gamePly(), read) << plies;
        EXPECT_EQ(fs::exists("long.bin"), !tooLong) << plies;
        fs::remove("long.bin");
        takeConsole();
    }
}

TEST_F(FileCommands, ForwardStepIsRefusedWhenTheRecordHasNoRoom) {
    // The game is stepped from its start while the position on the Board was
    // set up high in the record by hand and played up to the reserve: the
    // next game move fits the position, but there is no room for it.
    writeFile("short.pgn", "1. Nf3 Nf6 *\n");
    expectOk("PGN short.pgn");
    expectOk("pgn n");
    expectOk("setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1000");
    const char* const cycle[] = {"m g1f3", "m g8f6", "m f3g1", "m f6g8"};
    const int limit = GAME_RECORD_SIZE - SEARCH_RECORD_RESERVE;
    for (int i = 0; board->gamePly() < limit; ++i) expectOk(cycle[i % 4]);
    const u32 key = board->hashKey;
    expectError("pgn +", "Game record full - no room for another move.", 2);
    EXPECT_EQ(board->gamePly(), limit);
    EXPECT_EQ(board->hashKey, key);
    EXPECT_EQ(controller->pgnMoveCursor, 0);
    expectListBelongsToPosition();
}

TEST_F(FileCommands, ReplayPrintsOneStateLinePerMoveWithTheFlagsOnTheConsoleOnly) {
    writeFile("two.pgn", "[Event \"x\"]\n\n1. e4 e5 *\n");
    const bool logHere = fs::exists("tavi.log");
    getTeeStream().setLogging(true);
    expectOk("PGN two.pgn");
    takeConsole();
    expectOk("pgn #");
    getTeeStream().flush();
    const std::string text = takeConsole();
    const std::string expected = "0, 0: e2e4  WTM WAIT_MV \n1, 0: e7e5  WAIT_MV \n\n";
    ASSERT_GE(text.size(), expected.size());
    EXPECT_EQ(text.substr(text.size() - expected.size()), expected) << text;
    EXPECT_EQ(controller->pgnMoveCursor, 2);
    if (logHere) {
        const std::string log = readFile("tavi.log");
        EXPECT_NE(log.find("0, 0: e2e4  \n1, 0: e7e5  \n\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("WAIT_MV"), std::string::npos);
    }
    getTeeStream().setLogging(false);
}

TEST_F(FileCommands, ScanCountsTheGamesOfTheTestCollection) {
    expectOk("PGNscan " + dataFile("games-master.pgn"));
    const std::string text = takeConsole();
    EXPECT_NE(text.find(std::string(38, '=') + "\nTOTAL GAMES READ: 5198\n"), std::string::npos);
    EXPECT_TRUE(controller->pgnGameLoaded);
    EXPECT_EQ(controller->pgnMoveCursor, std::int32_t(getPGNDatabase().moves().size()));
}

TEST_F(FileCommands, ScanCountsTheGamesOfTheDebianOpeningCollection) {
    const char* eco = "/usr/share/pgn-extract/eco.pgn";
    if (!fs::exists(eco)) {
        const std::string install = "'" + std::string(TAVI_SOURCE_DIR) + "/tools/ensure-packages.sh' pgn-extract";
        (void)std::system(install.c_str());
    }
    if (!fs::exists(eco)) GTEST_SKIP() << eco << " is missing and could not be installed";
    expectOk(std::string("PGNscan ") + eco);
    EXPECT_NE(takeConsole().find("TOTAL GAMES READ: 2014\n"), std::string::npos);
}

TEST_F(FileCommands, ScanStopsAtTheFirstFaultyGameWithoutACount) {
    writeFile("bad.pgn", "1. e4 e5 1-0\n\n1. e4 e5 2. Ke3 0-1\n\n1. d4 *\n");
    expectError("PGNscan bad.pgn", "SAN-Move not possible.", 6);
    EXPECT_FALSE(controller->pgnGameLoaded);
    EXPECT_EQ(takeConsole().find("TOTAL GAMES READ"), std::string::npos);
    // The moves read of the failed game stand on the Board.
    EXPECT_EQ(controller->pgnMoveCursor, 2);
    EXPECT_EQ(board->movesSinceSetup(), 2);
}

TEST_F(FileCommands, AReaderWithoutItsLogIsAnErrorNotAnExit) {
    writeFile("one.pgn", "1. e4 e5 1-0\n1. d4 d5 1-0\n");
    expectOk("PGN one.pgn");
    fs::remove("error.log");
    fs::create_directory("error.log");  // the log cannot be created now
    expectError("PGN one.pgn", "Couldn't create 'error.log'.", 6);
    expectError("PGNscan one.pgn", "Couldn't create 'error.log'.", 6);
    // The reader is left not created; using it is an error the console reports.
    expectError("PGNnext", "ERROR IN PGNPARSE: use create first.", 6);
    fs::remove("error.log");
    expectOk("PGN one.pgn");
    expectOk("PGNnext");
}

namespace {

const char* FOUR_GAMES =
    "1. e4 e5 1/2-1/2\n\n"
    "1. e4 e5 1-0\n\n"
    "1. d4 0-1\n\n"
    "1. d4 *\n";

}  // namespace

TEST_F(FileCommands, CreateBookWritesTheByteExactBook) {
    writeFile("four.pgn", FOUR_GAMES);
    expectOk("createbook four.pgn four.bin 2");
    EXPECT_EQ(hex(readFile("four.bin")), "26f074610f486cde01000000fbbf8ebd529efee702000100");
    const std::string text = takeConsole();
    EXPECT_NE(text.find("GAME : 1   \n e2e4[+] e7e5[+]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("GAME : 4   \n d2d4\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Creating opening book four.bin succesful.\n"
                        "NUMBER OF GAMES       : 4\n"
                        "NUMBER OF POSITIONS   : 3\n\n"),
              std::string::npos)
        << text;
    // The last game can be stepped through; the Board stands after its one ply.
    EXPECT_TRUE(controller->pgnGameLoaded);
    EXPECT_EQ(controller->pgnMoveCursor, 1);
    expectListBelongsToPosition();
    expectOk("pgn +");
    EXPECT_EQ(board->movesSinceSetup(), 1);
}

TEST_F(FileCommands, CreateBookArgumentsAndRefusals) {
    writeFile("four.pgn", FOUR_GAMES);
    struct Case {
        const char* line;
        const char* message;
        int code;
    } cases[] = {
        {"createbook", "Not enough parameters.", 2},
        {"createbook four.pgn", "Not enough parameters.", 2},
        {"createbook four.pgn four.bin", "Not enough parameters.", 2},
        {"createbook four.pgn four.bin 0", "depth not in range.", 2},
        {"createbook four.pgn four.bin -3", "depth not in range.", 2},
        {"createbook four.pgn four.bin x", "depth not in range.", 2},
        {"createbook missing.pgn four.bin 2", "File not found.", 6},
        {"createbook four.pgn four.pgn 2", "PGN file and book file are the same file.", 2},
        {"createbook four.pgn ./four.pgn 2", "PGN file and book file are the same file.", 2},
    };
    for (const Case& c : cases) {
        expectError(c.line, c.message, c.code);
        EXPECT_FALSE(controller->pgnGameLoaded) << c.line;
    }
    EXPECT_FALSE(fs::exists("four.bin"));
    EXPECT_EQ(readFile("four.pgn"), FOUR_GAMES);
}

TEST_F(FileCommands, AFailingGameLeavesTheOldBookByteIdentical) {
    writeFile("four.pgn", FOUR_GAMES);
    expectOk("createbook four.pgn book.bin 2");
    const std::string before = readFile("book.bin");
    controller->pgnGameLoaded = false;
    writeFile("bad.pgn", "1. e4 e5 1-0\n\n1. d4 d5 0-1\n\n1. e4 Ke7 2. Ke3 1-0\n");
    takeConsole();
    expectError("createbook bad.pgn book.bin 4", "SAN-Move not possible.", 6);
    EXPECT_EQ(readFile("book.bin"), before);
    EXPECT_FALSE(controller->pgnGameLoaded);
    const std::string text = takeConsole();
    EXPECT_NE(text.find("GAME : 2"), std::string::npos);
    EXPECT_EQ(text.find("GAME : 3"), std::string::npos);
    EXPECT_EQ(text.find("succesful"), std::string::npos);
    std::size_t leftovers = 0;
    for (const auto& entry : fs::directory_iterator(".")) leftovers += entry.path().filename() != "book.bin" &&
                                                                        entry.path().extension() != ".pgn" &&
                                                                        entry.path().filename() != "tavi.log";
    EXPECT_EQ(leftovers, 0u);
    expectListBelongsToPosition();
}

namespace {

bool noInputWaiting() { return false; }

const char* MATE_POSITION = "6k1/5ppp/8/8/8/8/8/R5K1 w - -";

std::string fixtureSuite() {
    const std::string p = MATE_POSITION;
    return p + " bm Ra8; id \"mate.bm\";\n" +       // 1 solved
           p + " am Ra8; id \"mate.am\";\n" +       // 2 not solved
           "\n" +                                   // 3 empty
           p + " bm Qd8; id \"wrong.bm\";\n" +      // 4 a move the position does not have
           p + " id \"no.moves\";\n";               // 5 neither am nor bm
}

std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = line.find('|', start);
        fields.push_back(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) return fields;
        start = bar + 1;
    }
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

}  // namespace

// Searches in these tests must not stop for the test runner's standard input.
class SearchCommands : public FileCommands {
protected:
    void SetUp() override {
        FileCommands::SetUp();
        controller->search->setInputPoll(&noInputWaiting);
        // The figures below are those of a fresh program's search, whatever a
        // test before left behind: the default options, and no earlier best
        // move for the first search to try first.
        controller->search->useExtensions = true;
        controller->search->useNullMove = true;
        controller->search->useFutilityPruning = true;
        controller->search->pv[0][0].move = Move();
    }
};

TEST_F(SearchCommands, RunEpdRecordsTheFixtureSuite) {
    fs::create_directory("suites");
    writeFile("suites/fixture.epd", fixtureSuite());
    expectOk("runepd + suites/fixture.epd 1");
    const std::string text = takeConsole();

    EXPECT_EQ(count(text, "STATUS      = SUCCESS :)\n"), 1u) << text;
    EXPECT_EQ(count(text, "STATUS      = NO SUCCESS :(\n"), 1u);
    EXPECT_NE(text.find("TEST SUITE NO.1   ID = \"mate.bm\"\n\nTYPE        = best move\n"
                        "MOVELIST    = a1a8 \nENGINE MOVE = a1a8\n"),
              std::string::npos);
    EXPECT_NE(text.find("TEST SUITE NO.2   ID = \"mate.am\"\n\nTYPE        = avoid move\n"), std::string::npos);
    EXPECT_NE(text.find("ERROR IN suites/fixture.epd\nCOULDN'T PARSE LINE 4\n" + std::string(69, '-') + "\n"),
              std::string::npos);
    EXPECT_NE(text.find("WARNING\nDID NOT FIND AM OR BM IN LINE 5   SKIPPING\n"), std::string::npos);
    EXPECT_NE(text.find("STATISTIC FOR suites/fixture.epd\n\nSCORE                        = 1/2\n"),
              std::string::npos);
    EXPECT_NE(text.find("Loser-positions written to 'loser.epd'.\nResult appended to 'results.unl'.\n"),
              std::string::npos);

    EXPECT_EQ(readFile("loser.epd"), std::string(MATE_POSITION) + " am Ra8; id \"mate.am\";\n");

    const std::string results = readFile("results.unl");
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.back(), '\n');
    EXPECT_EQ(count(results, "\n"), 1u);
    const std::vector<std::string> fields = splitFields(results.substr(0, results.size() - 1));
    ASSERT_EQ(fields.size(), 16u) << results;
    EXPECT_EQ(fields[0], "fixture.epd");
    EXPECT_EQ(fields[1], "");
    EXPECT_EQ(fields[2], "tavi");
    EXPECT_EQ(fields[3], "0.19 QV");
    EXPECT_EQ(fields[4], std::to_string(board->hash->sizeInBytes() / 1048576));
    EXPECT_EQ(fields[7], "2");
    EXPECT_EQ(fields[8], "1");
    EXPECT_EQ(fields[9], "1");
    EXPECT_EQ(fields[13], "2");  // both searches score a mate
    // The unsolved position's depth, the nodes with the quiescence nodes per
    // position and the cut-off share of the two searches (figures of the
    // 64-bit build: a change of the search changes them).
    EXPECT_EQ(fields[10], "2.00");
    EXPECT_EQ(fields[11], "83.50");
    EXPECT_EQ(fields[14], "100.00");
    const std::string runFile = fields[15];
    ASSERT_EQ(runFile.size(), std::string("fixture.epd").size() + 14) << runFile;
    EXPECT_EQ(runFile.substr(0, 11), "fixture.epd");
    const std::string times = readFile(runFile);
    ASSERT_FALSE(times.empty());
    const std::size_t firstEnd = times.find('\n');
    ASSERT_NE(firstEnd, std::string::npos);
    EXPECT_GE(parseInt64(times.substr(0, firstEnd)), 0);
    EXPECT_EQ(times.substr(firstEnd), "\n-1\n");

    // The clock keeps the suite's time per move.
    EXPECT_EQ(controller->clockMode, 0);
    EXPECT_EQ(controller->baseTime, 1000);
    expectListBelongsToPosition();
}

TEST_F(SearchCommands, RunEpdFilterAndUnrecordedRunsLeaveTheResultsAlone) {
    writeFile("fixture.epd", fixtureSuite());
    writeFile("results.unl", "earlier run\n");
    expectOk("runepd fixture.epd 1 am");
    const std::string text = takeConsole();
    EXPECT_EQ(count(text, "    ***** POSITION: "), 1u);
    EXPECT_NE(text.find("    ***** POSITION: \"mate.am\" *****"), std::string::npos);
    EXPECT_EQ(text.find("COULDN'T PARSE"), std::string::npos);
    EXPECT_NE(text.find("SCORE                        = 0/1\n"), std::string::npos);
    EXPECT_EQ(text.find("results.unl"), std::string::npos);
    EXPECT_EQ(readFile("results.unl"), "earlier run\n");
    EXPECT_EQ(readFile("loser.epd"), std::string(MATE_POSITION) + " am Ra8; id \"mate.am\";\n");
    std::size_t runFiles = 0;
    for (const auto& entry : fs::directory_iterator("."))
        runFiles += entry.path().filename().string().rfind("fixture.epd", 0) == 0 &&
                    entry.path().filename() != "fixture.epd";
    EXPECT_EQ(runFiles, 0u);
}

TEST_F(SearchCommands, RunEpdRerunsItsLosersWithoutLosingThem) {
    writeFile("fixture.epd", fixtureSuite());
    expectOk("runepd fixture.epd 1");
    const std::string losers = std::string(MATE_POSITION) + " am Ra8; id \"mate.am\";\n";
    ASSERT_EQ(readFile("loser.epd"), losers);
    expectOk("runepd loser.epd 1");
    EXPECT_NE(takeConsole().find("SCORE                        = 0/1\n"), std::string::npos);
    EXPECT_EQ(readFile("loser.epd"), losers);
}

TEST_F(SearchCommands, RunEpdArgumentsAreCheckedBeforeAnythingChanges) {
    writeFile("fixture.epd", fixtureSuite());
    struct Case {
        const char* line;
        const char* message;
        int code;
    } cases[] = {
        {"runepd", "Illegal value for time.", 2},
        {"runepd fixture.epd", "Illegal value for time.", 2},
        {"runepd + fixture.epd", "Illegal value for time.", 2},
        {"runepd fixture.epd 0", "Illegal value for time.", 2},
        {"runepd fixture.epd x", "Illegal value for time.", 2},
        {"runepd missing.epd 1", "Couldn't open file.", 3},
        {"runepd + missing.epd 1", "Couldn't open file.", 3},
        {"runepd . 1", "Couldn't open file.", 3},
    };
    const std::int32_t mode = controller->clockMode;
    const std::int64_t base = controller->baseTime;
    for (const Case& c : cases) {
        expectError(c.line, c.message, c.code);
        EXPECT_EQ(controller->clockMode, mode) << c.line;
        EXPECT_EQ(controller->baseTime, base) << c.line;
    }
    EXPECT_FALSE(fs::exists("loser.epd"));
    EXPECT_FALSE(fs::exists("results.unl"));
}

namespace {

const char* MOVE_ORDERING_POSITIONS =
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3\n"
    "\n"
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1\n"
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1\n";

std::string lineStartingWith(const std::string& text, const std::string& start) {
    const std::size_t at = text.find("\n" + start);
    if (at == std::string::npos) return "";
    const std::size_t end = text.find('\n', at + 1);
    return text.substr(at + 1, end - at - 1);
}

}  // namespace

TEST_F(SearchCommands, TestMoGrowsTheSameTreesOnEveryRun) {
    writeFile("positions.fen", MOVE_ORDERING_POSITIONS);
    controller->search->useExtensions = false;  // switched off before: on afterwards
    std::string first[3], second[3];
    for (int run = 0; run < 2; ++run) {
        expectOk("testmo positions.fen 5");
        const std::string text = takeConsole();
        EXPECT_NE(text.find("RESULTS:\n\nFEN filename                   = positions.fen\n"
                            "Searched with depth            = 5\n#Positions                     = 3\n"),
                  std::string::npos)
            << text;
        (run == 0 ? first : second)[0] = lineStartingWith(text, "Average Nodes (w/o quiescence) = ");
        (run == 0 ? first : second)[1] = lineStartingWith(text, "Average Nodes (quiescence)     = ");
        (run == 0 ? first : second)[2] = lineStartingWith(text, "Beta cutoffs on first move     = ");
        EXPECT_TRUE(controller->search->useExtensions);
        controller->search->useExtensions = false;
    }
    EXPECT_FALSE(first[0].empty());
    EXPECT_EQ(first[0], second[0]);
    EXPECT_EQ(first[1], second[1]);
    EXPECT_EQ(first[2], second[2]);
    // The same trees on every target (figures of the 64-bit build; a change
    // of the search changes them).
    EXPECT_EQ(first[0], "Average Nodes (w/o quiescence) = 4754.7");
    EXPECT_EQ(first[1], "Average Nodes (quiescence)     = 11964.3");
    EXPECT_EQ(first[2], "Beta cutoffs on first move     = 90.74%");
}

TEST_F(SearchCommands, TestMoArgumentsAndABadLine) {
    writeFile("bad.fen", std::string(MATE_POSITION) + " 0 1\n\nnot a position\n");
    expectError("testmo", "Illegal value for depth.", 2);
    expectError("testmo bad.fen", "Illegal value for depth.", 2);
    expectError("testmo bad.fen 0", "Illegal value for depth.", 2);
    expectError("testmo bad.fen x", "Illegal value for depth.", 2);
    expectError("testmo missing.fen 2", "Couldn't open file.", 3);
    controller->search->useExtensions = false;
    expectError("testmo bad.fen 2", "Illegal FEN position in bad.fen, line 3", 3);
    EXPECT_TRUE(controller->search->useExtensions);
    EXPECT_EQ(takeConsole().find("RESULTS:"), std::string::npos);
    expectListBelongsToPosition();
}

namespace {

// FNV-1a over the file's bytes.
std::uint64_t digest(const std::string& bytes) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace

TEST_F(FileCommands, BookFromTheMasterGamesIsTheSameOnEveryTargetAndPlays) {
    // createbook splits its arguments at blanks, and the data folder's path
    // may hold one: the file is named through a link here.
    fs::create_symlink(dataFile("games-master.pgn"), "games-master.pgn");
    expectOk("createbook games-master.pgn master.bin 20");
    const std::string text = takeConsole();
    EXPECT_NE(text.find("NUMBER OF GAMES       : 5198\n"), std::string::npos);
    const std::string bytes = readFile("master.bin");
    ASSERT_EQ(bytes.size() % 12, 0u);
    // Figures of the 64-bit build: the 32-bit build must write the same bytes.
    EXPECT_EQ(bytes.size(), 12u * 33866u);
    EXPECT_EQ(digest(bytes), 14295988926845803356ull) << digest(bytes);

    // The new book knows moves of the start position, and every one it draws
    // leads to a position it holds.
    ASSERT_TRUE(controller->book.open("master.bin"));
    expectOk("new");
    std::ostringstream errors;
    for (int draw = 0; draw < 50; draw += 7) {
        const Move move = randomBookMove(*board, controller->book, [draw] { return draw * 1013; }, errors);
        ASSERT_FALSE(move.isNull());
        ASSERT_EQ(board->makeMoveIfLegal(move), 1);
        BookEntry query(board->hashKey, board->hashLock, board->sideToMove);
        EXPECT_TRUE(controller->book.probe(query)) << move.toCoordinates();
        EXPECT_GT(query.count(), 0);
        board->unmakeMove();
        board->generateMoves(0, true);
    }
    EXPECT_EQ(errors.str(), "");

    // With the book in use, "go" plays a book move without a search and
    // without a word on the console.
    controller->useBook = true;
    expectOk("new");
    takeConsole();
    expectOk("go");
    EXPECT_EQ(takeConsole(), "");
    controller->useBook = false;
    EXPECT_EQ(board->movesSinceSetup(), 1);
    BookEntry query(board->hashKey, board->hashLock, board->sideToMove);
    EXPECT_TRUE(controller->book.probe(query));
    controller->book.close();
}

// createbook over the book in use, named as it was loaded or another way:
// the book shown and played is the new one, not the old file the rename
// took the name from.
TEST_F(FileCommands, CreateBookOverTheOpenBookIsReadAsItNowIs) {
    writeFile("e4.pgn", "1. e4 e5 1-0\n");
    writeFile("d4.pgn", "1. d4 d5 1-0\n");
    fs::create_symlink("bk.bin", "link.bin");
    struct Case {
        const char* loaded;
        const char* written;
    } cases[] = {{"bk.bin", "bk.bin"}, {"link.bin", "bk.bin"}, {"bk.bin", "./bk.bin"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.loaded) + " then " + c.written);
        expectOk("createbook e4.pgn bk.bin 2");
        expectOk(std::string("loadbook ") + c.loaded);
        ASSERT_TRUE(controller->useBook);
        expectOk(std::string("createbook d4.pgn ") + c.written + " 2");
        expectOk("new");
        takeConsole();
        expectOk("dd m");
        const std::string moves = takeConsole();
        EXPECT_NE(moves.find("\nd2d4  d4 [BOOK: 1] SCORE="), std::string::npos) << moves;
        EXPECT_NE(moves.find("\ne2e4  e4        SCORE="), std::string::npos) << moves;
        expectOk("go");
        ASSERT_EQ(board->movesSinceSetup(), 1);
        EXPECT_EQ(board->historyEntry(board->gamePly() - 1).move.toCoordinates(), "d2d4");
    }
    controller->useBook = false;
    controller->book.close();
}

// The suite through the program itself: its standard input stays open and
// empty while the engine thinks, so every search runs its course.
TEST(FileCommandsConsole, RunEpdFixtureSuiteInTheProgram) {
    tavi_test::ScratchDirectory dir("runepd-fixture");
    dir.write("fixture.epd", fixtureSuite());
    tavi_test::TaviProcess tavi(dir.path);
    tavi.command("runepd + fixture.epd 1");
    tavi.command("quit");
    EXPECT_EQ(tavi.finish(), 0);
    const std::string& text = tavi.text;
    EXPECT_EQ(count(text, "STATUS      = SUCCESS :)\n"), 1u) << text;
    EXPECT_EQ(count(text, "STATUS      = NO SUCCESS :(\n"), 1u);
    EXPECT_NE(text.find("COULDN'T PARSE LINE 4\n"), std::string::npos);
    EXPECT_NE(text.find("DID NOT FIND AM OR BM IN LINE 5   SKIPPING\n"), std::string::npos);
    EXPECT_NE(text.find("SCORE                        = 1/2\n"), std::string::npos);
    EXPECT_NE(text.find("Result appended to 'results.unl'.\n"), std::string::npos);
    EXPECT_EQ(dir.read("loser.epd"), std::string(MATE_POSITION) + " am Ra8; id \"mate.am\";\n");
    EXPECT_EQ(splitFields(dir.read("results.unl")).size(), 16u);
    // The console lines also reach the log.
    EXPECT_NE(dir.read("tavi.log").find("SCORE                        = 1/2"), std::string::npos);
}

// A legal game of the given number of plies, knights going out and back,
// with move numbers and eight plies to a line.
std::string knightShuffleGame(int plies, const std::string& result) {
    const char* const cycle[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
    std::string text = "[Event \"shuffle\"]\n[Result \"" + result + "\"]\n\n";
    for (int ply = 0; ply < plies; ++ply) {
        if (ply % 2 == 0) text += std::to_string(ply / 2 + 1) + ". ";
        text += std::string(cycle[ply % 4]) + (ply % 8 == 7 ? "\n" : " ");
    }
    return text + result + "\n\n";
}

// Games longer than the search's reserve through the program: the syntax
// check, a short book and the reader take them; moving and searching refuse
// with their own message; a game longer than the record is named in error.log.
TEST(FileCommandsConsole, LongGamesAreReadWhileMovesRefuseAtTheReserve) {
    tavi_test::ScratchDirectory dir("long-games");
    const std::string shortWin = "[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 1-0\n\n";
    dir.write("three.pgn", shortWin + knightShuffleGame(450, "1/2-1/2") + "1. d4 d5 0-1\n");
    dir.write("long.pgn", knightShuffleGame(GAME_RECORD_SIZE - 1, "*") + knightShuffleGame(600, "*"));
    tavi_test::TaviProcess tavi(dir.path);
    for (const char* line : {"PGNscan three.pgn", "createbook three.pgn book.bin 16", "PGN three.pgn", "PGNnext",
                             "go", "m e2e4", "PGN long.pgn"})
        tavi.command(line);
    // A search from the full record's last free entry; the next line ends it.
    tavi.command("analyze");
    tavi.drain(500);
    tavi.sendLine("PGNnext");
    tavi.command("quit");
    ASSERT_EQ(tavi.finish(), 0) << tavi.text;
    const std::string& text = tavi.text;
    EXPECT_NE(text.find("TOTAL GAMES READ: 3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Creating opening book book.bin succesful.\nNUMBER OF GAMES       : 3\n"), std::string::npos)
        << text;
    EXPECT_GT(fs::file_size(dir.file("book.bin")), 0u);
    EXPECT_EQ(count(text, "Error - Game record full - no room for another move.\n"), 2u) << text;
    EXPECT_EQ(count(text, "Error - "), 3u) << text;
    EXPECT_NE(text.find("Error - Game too long.\n"), std::string::npos) << text;
    // Game 2 of long.pgn starts on line 69; its ply 511 is on line 69 + 3 + 511 / 8.
    EXPECT_NE(dir.read("error.log").find("-> Game too long: game 2 goes beyond ply 511 in line 135\n"),
              std::string::npos)
        << dir.read("error.log").substr(0, 200);
}

// Every game of the feature and annotated collections goes through the
// commands, each as a file of its own (after a failing game the reader does
// not resynchronise): it reads, or fails with one of the reader's messages, and
// every game read replays and steps cleanly. The sanitizer build runs this too.
TEST_F(FileCommands, FeatureAndAnnotatedCollectionsThroughTheCommands) {
    const std::vector<std::string> readerMessages = {
        "No match.", "Unexpected end of file in RAV.", "Illegal FEN tag.", "Syntax Error in SAN-Move.",
        "SAN-Move not possible.", "Move is ambiguous.", "Game too long."};
    for (const char* name : {"games-pgn-features.pgn", "games-annotated.pgn"}) {
        const std::string text = readFile(dataFile(name));
        std::vector<std::string> games;
        for (std::size_t at = 0; at < text.size();) {
            std::size_t next = text.find("\n[Event ", at + 1);
            if (next == std::string::npos) next = text.size();
            games.push_back(text.substr(at, next - at));
            at = next;
        }
        int read = 0;
        for (std::size_t g = 0; g < games.size(); ++g) {
            writeFile("game.pgn", games[g]);
            const Outcome outcome = run("PGN game.pgn");
            if (outcome.failed) {
                EXPECT_NE(std::find(readerMessages.begin(), readerMessages.end(), outcome.message),
                          readerMessages.end())
                    << name << " game " << g << ": " << outcome.message;
                EXPECT_EQ(outcome.code, 6);
                continue;
            }
            ++read;
            const u32 end = board->hashKey;
            const std::int32_t moves = std::int32_t(getPGNDatabase().moves().size());
            EXPECT_EQ(controller->pgnMoveCursor, moves);
            expectOk("pgn #");
            EXPECT_EQ(board->hashKey, end) << name << " game " << g;
            expectOk("pgn n");
            for (std::int32_t i = 0; i < moves; ++i) expectOk("pgn +");
            EXPECT_EQ(board->hashKey, end) << name << " game " << g;
            for (std::int32_t i = 0; i < moves; ++i) expectOk("pgn -");
            EXPECT_EQ(controller->pgnMoveCursor, 0);
            takeConsole();
        }
        EXPECT_GT(read, 0) << name;
    }
}
