/*
 * Exercises the command interpreter through the same text lines a user or GUI would send. Each
 * test gets the controller shared through getController, resets it with "new", feeds commands to
 * executeCommand and then reads its public fields, its board and the search's time limit. Commands
 * that cannot be carried out throw BadCmdException, whose message and code the tests compare. The
 * registry, dispatch, game-state flags, move entry, take-back, FEN loading, clocks, resignation,
 * opening book and search budget are each covered by their own test. Because the controller
 * outlives each test, tests that change the time control or the settings put them back before they
 * end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "base/config.h"
#include "base/util.h"
#include "control/controller.h"
#include "position/board.h"
#include "search/search.h"

namespace {

// The controller is shared by all tests, so "new" in SetUp resets the board and game flags, while
// time control and settings changed by a test persist unless that test restores them.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        controller = &getController();
        // Read once per test from the shared controller and used directly for piece, key and
        // ply-list checks.
        board = controller->board;
        run("new");
    }

    // A BadCmdException thrown here reaches googletest, which reports the test as failed, so plain
    // run() is only for lines that must succeed.
    void run(const std::string& line) { controller->executeCommand(line); }

    // Runs a line that must fail; returns the exception.
    BadCmdException refused(const std::string& line) {
        // Any exception other than BadCmdException is not caught here and fails the test.
        try {
            run(line);
        } catch (const BadCmdException& e) {
            return e;
        }
        // The placeholder returned below has code -1, so the caller's checks on message and code
        // fail as well instead of passing on a default.
        ADD_FAILURE() << "accepted: " << line;
        return BadCmdException("", -1);
    }

    // ASSERT_EQ inside a void helper only leaves this helper; the calling test continues. The
    // check is on WAIT_MV alone because finished games also keep that bit.
    void setup(const std::string& fen) {
        run("sb " + fen);
        ASSERT_EQ(controller->gameState & WAIT_MV, WAIT_MV) << fen;
    }

    Controller* controller = nullptr;
    Board* board = nullptr;
};

// Records the argument it was given, to watch the dispatcher.
class ProbeCommand : public Controller::Command {
public:
    // Counts every dispatch and keeps the trimmed argument, so the test can see exactly what the
    // dispatcher passed on.
    void execute(const std::string& argument) override {
        ++calls;
        lastArgument = argument;
    }
    const char* description() const override { return "probe"; }
    // Reset by the test before each case, because the same probe object is reused for every case.
    int calls = 0;
    std::string lastArgument;
};

}  // namespace

// Each entry gives every keyword of one command, its description and whether details() has text
// other than "N/A". The entries marked true are exactly the ones whose description ends in
// "[HELP]".
TEST_F(ControllerTest, RegistryHoldsEveryCommandUnderItsKeywords) {
    struct Entry {
        std::vector<std::string> keywords;
        const char* description;
        bool ownDetails;
    } table[] = {
        {{"quit"}, "Quit TAVI.", false},
        {{"new"}, "Start a new game", false},
        {{"help", "?"}, "Show help.", false},
        {{"d", "dump"}, "Dump the board to stdout.", false},
        {{"dd"},
         "Debug [b]itBoards | [m]oves | [S]witch side | [e]valuate | m[i]nimax | [h]ash-info | [k]iller | "
         "[K]ing evasions",
         false},
        {{"m"}, "Make Move m <LDLD[P]>.    L=a..h, D=1..8, P=bnrq", false},
        {{"undo"}, "Take back one move.", false},
        {{"M"}, "Make move using SAN.", false},
        {{"PGN"}, "PGN <filename> - opens a PGN database file.", false},
        {{"PGNnext"}, "Gets the next game from an opened PGN database file.", false},
        {{"PGNscan"}, "Scan syntax of complete database.", false},
        {{"pgn"}, "pgn + | - | [n]ew | #", false},
        {{"setboard", "sb"}, "Load position in FEN format. [HELP]", true},
        {{"info"}, "Show info about tavi.", false},
        {{"perft"}, "perft <d>: run perft with depth d.", false},
        {{"createbook"}, "Create opening book from pgn file. [HELP]", true},
        {{"loadbook"}, "Load opening book: loadbook <bookfile>|off.", false},
        {{"level"}, "Set time control: level <num_of_moves> <mmm:ss> <increment>.", false},
        {{"go", "s"}, "Computer searches for a move.", false},
        {{"settime", "st"}, "Set search time: st <time_in_secs>.", false},
        {{"time"}, "Set clock: time <centi_seconds>.", false},
        {{"runepd"}, "Run EPD Test suite. [HELP]", true},
        {{"sset"}, "Set search options. [HELP]", true},
        {{"testmo"}, "Test move ordering. [HELP]", true},
        {{"analyze", "a"}, "Analyzes current position.", false},
        {{"ponder"}, "Ponder on current position.", false},
        {{"create_kedb"}, "Create Knowledgeable Engame Database.", false},
    };
    // A set of the command objects: its size of 27 proves no two entries share one object.
    std::set<Controller::Command*> objects;
    std::size_t keys = 0;
    for (const Entry& e : table) {
        const auto found = controller->commands.find(e.keywords[0]);
        ASSERT_NE(found, controller->commands.end()) << e.keywords[0];
        Controller::Command* command = found->second;
        objects.insert(command);
        EXPECT_EQ(command->keywords, e.keywords);
        EXPECT_STREQ(command->description(), e.description);
        // A command without its own help text reports "N/A" from details().
        EXPECT_EQ(std::string(command->details()) != "N/A", e.ownDetails) << e.keywords[0];
        EXPECT_EQ(command->owner, controller);
        // Every alias must resolve to the same object as the first keyword; at() throws if an
        // alias is missing.
        for (const std::string& k : e.keywords) EXPECT_EQ(controller->commands.at(k), command) << k;
        keys += e.keywords.size();
    }
    EXPECT_EQ(objects.size(), 27u);
    // 27 entries plus the six second aliases (?, dump, sb, s, st, a) give 33 keys.
    EXPECT_EQ(keys, 33u);
    // At least, not exactly: the map may hold keys beyond this table.
    EXPECT_GE(controller->commands.size(), 33u);
    EXPECT_STREQ(controller->commands.at("sb")->details(),
                 "- sb \"<file_name>\"|<FEN_string>\n"
                 "- with file_name : name of a file containing a FEN string\n"
                 "-      FEN_string: legal FEN string like 8/8/4Pk2/8/1K1N4/2N2b2/8/8 w - - 0 1\n");
}

TEST_F(ControllerTest, DispatcherSplitsKeywordAndArgument) {
    ProbeCommand probe;
    // The map stores a raw pointer to this local object, so it is erased at the end before the
    // probe is destroyed.
    controller->commands["probe"] = &probe;
    struct Case {
        const char* line;
        int calls;
        const char* argument;
    } cases[] = {
        {"", 0, ""},
        {"probe", 1, ""},
        {"  probe  ", 1, ""},
        {"probe\te2e4", 1, "e2e4"},
        {"\tprobe \t 40   5  0 \t", 1, "40   5  0"},
    };
    for (const Case& c : cases) {
        probe.calls = 0;
        // A sentinel, so that a call which failed to set the argument cannot pass as the empty
        // string.
        probe.lastArgument = "unset";
        run(c.line);
        EXPECT_EQ(probe.calls, c.calls) << c.line;
        if (c.calls) {
            EXPECT_EQ(probe.lastArgument, c.argument) << c.line;
        }
    }
    probe.calls = 0;
    // Whitespace-only lines are refused, unlike the empty line. Keywords match only exactly and
    // case-sensitively, so "Probe", "prob" and "NEW" are unknown. "xboard " is refused as well.
    for (const char* line : {"   ", "\t", "Probe", "PROBE", "prob", "probex", "NEW", "Go", "xboard "}) {
        const BadCmdException e = refused(line);
        EXPECT_EQ(e.message, "Unknown Command") << line;
        EXPECT_EQ(e.code, 0);
    }
    // None of the refused lines may have reached the probe.
    EXPECT_EQ(probe.calls, 0);
    controller->commands.erase("probe");
}

TEST_F(ControllerTest, NewGameStateAndListing) {
    // A move first, so that "new" has something to reset.
    run("m e2e4");
    run("new");
    EXPECT_EQ(controller->gameState, WTM | WAIT_MV);
    EXPECT_EQ(controller->timeLeft, controller->baseTime);
    EXPECT_EQ(controller->movesToGo, controller->movesPerControl);
    testing::internal::CaptureStdout();
    controller->printGameState();
    // printGameState prints the name of each set flag followed by a space.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WTM WAIT_MV ");
    run("quit");
    // The following test's SetUp runs "new", which clears this finished state.
    EXPECT_EQ(controller->gameState, GAMOV | CNCLD);
}

TEST_F(ControllerTest, GameStateOfSetUpPositions) {
    // Each finished position keeps WAIT_MV next to GAMOV.
    const std::int32_t over = GAMOV | WAIT_MV;
    struct Case {
        const char* name;
        const char* fen;
        std::int32_t state;
    } cases[] = {
        {"black mated", "k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", over | WWON | CHECK},
        {"white mated", "8/8/8/8/8/1k6/1q6/K7 w - - 0 1", over | WTM | CHECK},
        {"stalemate", "k7/8/1Q6/8/8/8/8/7K b - - 0 1", over | REM | WWON},
        {"check only", "k7/8/8/8/8/8/8/R6K b - - 0 1", WAIT_MV | CHECK},
        {"fifty-move counter 99", "8/8/8/4k3/8/8/8/R3K3 w - - 99 60", WAIT_MV | WTM},
        {"fifty-move counter 100", "8/8/8/4k3/8/8/8/R3K3 w - - 100 60", over | WTM | REM},
        {"mate on the hundredth half-move", "k7/1Q6/1K6/8/8/8/8/8 b - - 100 80", over | WWON | CHECK},
        {"king against king", "8/8/8/4k3/8/8/8/4K3 w - - 0 1", over | WTM | REM},
        {"king against king and knight", "8/8/8/4k3/8/8/8/4KN2 b - - 0 1", over | WWON | REM},
        {"king and bishop against king", "8/8/8/4kb2/8/8/8/4K3 w - - 0 1", over | WTM | REM},
        {"king against two knights", "8/8/8/4k3/8/8/8/3NKN2 w - - 0 1", over | WTM | REM},
        {"two knights against king and knight", "8/8/8/4kn2/8/8/8/3NKN2 w - - 0 1", WAIT_MV | WTM},
        {"bishop against bishop", "8/8/8/4kb2/8/8/8/3BK3 w - - 0 1", WAIT_MV | WTM},
        {"bishop and knight against king", "8/8/8/4k3/8/8/8/3BKN2 w - - 0 1", WAIT_MV | WTM},
        {"pawn against king", "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1", WAIT_MV | WTM},
    };
    for (const Case& c : cases) {
        setup(c.fen);
        EXPECT_EQ(controller->gameState, c.state) << c.name;
    }
}

TEST_F(ControllerTest, RepetitionNeedsTheThirdOccurrence) {
    // The four knight moves bring back the starting position.
    const char* cycle[] = {"m g1f3", "m g8f6", "m f3g1", "m f6g8"};
    for (const char* move : cycle) run(move);
    // After one cycle the start has occurred twice; the second cycle makes the third occurrence
    // and the draw.
    EXPECT_EQ(controller->gameState & GAMOV, 0) << "twice is no draw";
    for (const char* move : cycle) run(move);
    EXPECT_EQ(controller->gameState & (GAMOV | REM), GAMOV | REM);

    // A set-up position carries no history: the count starts at the set-up.
    setup("r3k3/8/8/8/8/8/8/4K2R w - - 10 30");
    const char* rookCycle[] = {"m h1h2", "m a8a7", "m h2h1", "m a7a8"};
    for (const char* move : rookCycle) run(move);
    EXPECT_EQ(controller->gameState & GAMOV, 0);
    for (const char* move : rookCycle) run(move);
    EXPECT_EQ(controller->gameState & (GAMOV | REM), GAMOV | REM);
}

TEST_F(ControllerTest, CoordinateMoves) {
    run("m e2e4");
    EXPECT_EQ(controller->gameState & WTM, 0);
    // After the move, ply list 0 holds black's replies, and its first entry carries a piece.
    EXPECT_EQ(board->plyLists[0].moves[0].piece() != 0, true);
    run("undo");
    EXPECT_EQ(board->sideToMove, WHITE);
    // Square indexes run from a8 = 0: e2 is (8 - 2) * 8 + 4 = 52, e4 is 36, f3 is 45 and e8 is 4.
    EXPECT_EQ(board->whitePieceAt(52), PAWN);  // e2

    struct Refused {
        const char* line;
        const char* message;
        int code;
    } refusedMoves[] = {
        {"m e2", "Illegal syntax", 2},
        {"m", "Illegal syntax", 2},
        {"m a9a8", "Illegal syntax", 2},
        {"m i2i4", "Illegal move.", 5},  // i2 wraps to a1: only the range is checked
        {"m e2e5", "Illegal move.", 5},
        {"M e5", "Illegal syntax", 2},
        {"M Qh5", "Illegal syntax", 2},
    };
    for (const Refused& r : refusedMoves) {
        const BadCmdException e = refused(r.line);
        EXPECT_EQ(e.message, r.message) << r.line;
        EXPECT_EQ(e.code, r.code) << r.line;
    }
    // None of the refused lines changed the game record.
    EXPECT_EQ(board->movesSinceSetup(), 0);

    // Text after the move is ignored.
    run("m e2e4 extra");
    EXPECT_EQ(board->whitePieceAt(36), PAWN);  // e4
    // Now legal for black, so the same SAN that was refused above is accepted.
    run("M e5");
    // A promotion letter on a non-pawn move is ignored.
    run("m g1f3q");
    EXPECT_EQ(board->whitePieceAt(45), KNIGHT);  // f3
}

TEST_F(ControllerTest, PinnedPieceIsRefusedAndTheListSurvives) {
    // The knight on e2 is pinned by the rook on e7 against the king on e1.
    setup("4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1");
    const int before = board->plyLists[0].count;
    const u32 key = board->hashKey;
    // The move can only be rejected after it has been tried on the board, so the key and the list
    // length afterwards show that the trial was fully taken back.
    const BadCmdException e = refused("m e2c3");
    EXPECT_EQ(e.message, "Illegal move -- would be check!");
    EXPECT_EQ(e.code, 5);
    EXPECT_EQ(board->hashKey, key);
    EXPECT_EQ(board->plyLists[0].count, before);
    // The SAN form of the same move is refused as well, and the key is again untouched.
    refused("M Nc3");
    EXPECT_EQ(board->hashKey, key);
    // A later legal move still works with the list that survived.
    run("m e1d1");
    EXPECT_EQ(board->sideToMove, BLACK);
}

TEST_F(ControllerTest, PromotionLetters) {
    struct Case {
        const char* line;
        int piece;
    } cases[] = {
        {"m e7e8q", QUEEN}, {"m e7e8Q", QUEEN}, {"m e7e8n", KNIGHT}, {"m e7e8b", BISHOP},
        {"m e7e8r", ROOK},  {"m e7e8", ROOK},   {"m e7e8x", ROOK},
    };
    for (const Case& c : cases) {
        // Set up again for each case because the previous case promoted the pawn.
        setup("8/4P3/8/8/8/k7/8/K7 w - - 0 1");
        run(c.line);
        EXPECT_EQ(board->whitePieceAt(4), c.piece) << c.line;
    }
}

TEST_F(ControllerTest, UndoStopsAtTheSetUpAndKeepsGameOver) {
    // A take-back at the start of the game changes nothing.
    run("undo");
    EXPECT_EQ(board->movesSinceSetup(), 0);
    EXPECT_EQ(board->sideToMove, WHITE);

    setup("4k3/8/8/8/8/8/8/R3K3 w - - 0 41");
    const u32 key = board->hashKey;
    run("undo");
    EXPECT_EQ(board->hashKey, key);
    // Undo does not go behind a set-up: fullmove 41 with white to move gives gamePly (41 - 1) * 2
    // = 40, and the key is unchanged.
    EXPECT_EQ(board->gamePly(), 40);

    run("new");
    // Fool's mate; white is mated, so neither WWON nor REM is set.
    for (const char* move : {"m f2f3", "m e7e5", "m g2g4", "m d8h4"}) run(move);
    EXPECT_EQ(controller->gameState & (GAMOV | CHECK | WWON | REM), GAMOV | CHECK);
    run("undo");
    // Taking back the mate drops CHECK but leaves GAMOV; moves are still accepted, and two further
    // take-backs do not clear it either.
    EXPECT_EQ(controller->gameState & (GAMOV | CHECK), GAMOV);
    run("m d8h4");
    run("undo");
    run("undo");
    EXPECT_EQ(controller->gameState & GAMOV, GAMOV);
}

// "dd S" (and the protocol's "white" and "black", which issue it) switches the
// side to move without a move; a later take-back must still unmake the last
// move for the side that made it.
TEST_F(ControllerTest, UndoAfterASideSwitchTakesBackTheMoversMove) {
    // Snapshots every board field that a take-back must restore, so that one tuple comparison
    // covers them all.
    auto state = [this] {
        const Board& b = *board;
        return std::make_tuple(b.sideToMove, b.hashKey, b.hashLock, b.pawnKey, b.wPieces, b.bPieces, b.wPawns,
                               b.bPawns, b.castlingRights, b.historyLength, b.fiftyMoveCounter);
    };
    run("m e2e4");
    const auto afterE4 = state();
    run("m e7e5");
    // Black has just moved, so the switch gives the move to black again; the undo must still take
    // back black's e5.
    run("dd S");
    run("undo");
    EXPECT_EQ(state(), afterE4);
    EXPECT_TRUE(board->checkInvariants());

    run("new");
    const auto start = state();
    // White's e4, a switch to white, white's d4, and two take-backs that must unmake d4 and then
    // e4 for white.
    for (const char* line : {"m e2e4", "dd S", "m d2d4", "undo", "undo"}) run(line);
    EXPECT_EQ(state(), start);
    EXPECT_TRUE(board->checkInvariants());
    run("m e2e4");  // the game goes on from there
    EXPECT_EQ(board->sideToMove, BLACK);
}

TEST_F(ControllerTest, SetBoardForms) {
    run("m e2e4");
    const u32 key = board->hashKey;
    // Empty argument, text that is not FEN, a lone quote and a missing file are all accepted
    // without exception and leave the game as it was.
    run("sb");
    run("sb not a fen");
    run("sb \"");
    run("sb \"no-such-file-here.fen\"");
    EXPECT_EQ(board->hashKey, key);
    EXPECT_EQ(board->movesSinceSetup(), 1);

    const std::string path = "controller-test-position.fen";
    {
        std::ofstream file(path);
        // Only the first line is read, and its trailing CR must not spoil the FEN.
        file << "k7/1Q6/1K6/8/8/8/8/8 b - - 0 1\r\nignored second line\n";
    }
    // The FEN directory of the settings is a plain prefix.
    run("sb \"" + getConfig().fenDirectory + path + "\"");
    // Removed before the checks, so a failing expectation does not leave the file behind.
    std::remove(path.c_str());
    EXPECT_EQ(controller->gameState, GAMOV | WAIT_MV | WWON | CHECK);

    // Values that a set-up must reset: the clock to a full period and the resignation count to 0.
    controller->timeLeft = 5;
    controller->movesToGo = 3;
    controller->resignCount = 2;
    setup("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    EXPECT_EQ(controller->gameState, WAIT_MV | WTM);
    EXPECT_EQ(controller->timeLeft, controller->baseTime);
    EXPECT_EQ(controller->movesToGo, controller->movesPerControl);
    EXPECT_EQ(controller->resignCount, 0);
}

TEST_F(ControllerTest, ClockCommands) {
    EXPECT_EQ(controller->timeLeft, controller->baseTime);
    run("level 40 5 0");
    // Every refusal must leave the whole clock as it was before.
    const ClockState before = controller->clockState();
    // Negative increment or move count, zero minutes, missing fields, zero or non-numeric search
    // time, zero time and an increment too large are each refused with code 2.
    for (const char* bad : {"level 40 5 -2", "level -1 5 0", "level 40 0 0", "level 40", "st 0", "st abc",
                            "time 0", "level 40 5 99999999"}) {
        EXPECT_EQ(refused(bad).code, 2) << bad;
        const ClockState now = controller->clockState();
        EXPECT_EQ(now.baseTime, before.baseTime) << bad;
        EXPECT_EQ(now.timeLeft, before.timeLeft) << bad;
        EXPECT_EQ(now.increment, before.increment) << bad;
        EXPECT_EQ(now.clockMode, before.clockMode) << bad;
    }
    EXPECT_EQ(refused("level 40 5 99999999").message, "Illegal value for increment.");

    // 0 moves selects the whole-game mode (clockMode 1) with 2 min = 120000 ms and an increment of
    // 12 s = 12000 ms.
    run("level 0 2 12");
    EXPECT_EQ(controller->movesPerControl, 0);
    EXPECT_EQ(controller->baseTime, 120000);
    EXPECT_EQ(controller->increment, 12000);
    EXPECT_EQ(controller->timeLeft, 120000);
    EXPECT_EQ(controller->movesToGo, 0);
    EXPECT_EQ(controller->clockMode, 1);
    // "time" is in centiseconds: 6000 * 10 = 60000 ms.
    run("time 6000");
    EXPECT_EQ(controller->timeLeft, 60000);
    // Fixed time per move (clockMode 0) sets baseTime to 5000 ms but leaves timeLeft alone, and
    // the budget is then exactly that time.
    run("st 5");
    EXPECT_EQ(controller->clockMode, 0);
    EXPECT_EQ(controller->baseTime, 5000);
    EXPECT_EQ(controller->timeLeft, 60000);
    EXPECT_EQ(searchBudget(controller->clockState(), board->gamePly()), 5000);
    // Restores the time control that the other tests expect.
    run("level 40 5 0");
}

TEST_F(ControllerTest, ResignationRule) {
    const bool resign = getConfig().resign;
    getConfig().resign = true;
    struct Case {
        std::vector<int> scores;
        bool resigns;
    } cases[] = {
        {{-600, -700, -600}, true},
        {{-600, -599, -600, -600}, false},
        {{-600, -600, -599, -601, -900, -600}, true},
        {{-599, -599, -599}, false},
    };
    for (const Case& c : cases) {
        run("new");
        for (int s : c.scores) controller->applyResignationRule(s);
        EXPECT_EQ(controller->gameState == (GAMOV | RESIGN), c.resigns);
    }
    getConfig().resign = false;
    run("new");
    // With resignation off even five very low scores leave the game running and the count at 0.
    for (int i = 0; i < 5; ++i) controller->applyResignationRule(-1000);
    EXPECT_EQ(controller->gameState & GAMOV, 0);
    EXPECT_EQ(controller->resignCount, 0);
    // The setting is global, so it is put back.
    getConfig().resign = resign;
}

TEST_F(ControllerTest, GameMovesLeaveRoomForTheSearch) {
    // A large move number starts the record high; the game may fill it only
    // up to the reserve a search needs.
    setup("8/8/8/4k3/8/8/8/R3K3 w - - 0 400");
    const char* cycle[] = {"m a1a2", "m e5e6", "m a2a1", "m e6e5"};
    int made = 0;
    for (int i = 0; i < 400; ++i) {
        try {
            run(cycle[i % 4]);
            ++made;
        } catch (const BadCmdException& e) {
            // Once the record reaches its limit, further moves are refused with code 2.
            EXPECT_EQ(e.code, 2);
            break;
        }
    }
    EXPECT_EQ(board->gamePly(), GAME_RECORD_SIZE - SEARCH_RECORD_RESERVE);
    EXPECT_EQ(made, GAME_RECORD_SIZE - SEARCH_RECORD_RESERVE - Board::MAX_SETUP_HISTORY);
    // A search is refused as well when only the reserve is left.
    EXPECT_EQ(refused("go").code, 2);
    run("undo");
    // The take-back frees one slot, and the move just taken back, cycle[(made - 1) % 4], fits
    // again.
    run(cycle[(made - 1) % 4]);
}

TEST_F(ControllerTest, BookMoveIsPlayedWithoutSearchOrClockCharge) {
    // A book that knows the position after 1.e4 only.
    run("m e2e4");
    // The entry describes the position reached after 1.e4, so the book offers e4 from the starting
    // position.
    std::vector<BookEntry> entries = {BookEntry(board->hashKey, board->hashLock, board->sideToMove)};
    run("new");
    const std::string path = "controller-test-book.bin";
    std::ostringstream progress;
    ASSERT_TRUE(writeBook(path, entries, progress));
    ASSERT_TRUE(controller->book.open(path));
    // Saved so that the setting is restored for the tests that follow.
    const bool useBook = controller->useBook;
    controller->useBook = true;

    testing::internal::CaptureStdout();
    run("go");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "");
    EXPECT_EQ(board->whitePieceAt(36), PAWN);  // e4
    EXPECT_EQ(controller->timeLeft, controller->baseTime);
    // A book move ends one move of the period without charging any time.
    EXPECT_EQ(controller->movesToGo, controller->movesPerControl - 1);
    EXPECT_EQ(controller->gameState & WTM, 0);

    controller->useBook = useBook;
    controller->book.close();
    std::remove(path.c_str());
}

TEST_F(ControllerTest, EngineMoveChargesTheClockAndCountsThePeriod) {
    run("level 2 0:30 0");
    setup("k7/8/1K6/8/8/8/8/6Q1 w - - 0 1");
    // 200 centiseconds = 2000 ms.
    run("time 200");  // 2 s left: the budget is the 1 ms floor
    run("go");
    // Mate in one is found and played at once.
    EXPECT_EQ(controller->gameState & (GAMOV | WWON | CHECK), GAMOV | WWON | CHECK);
    // The mate used one of the two moves of the period.
    EXPECT_EQ(controller->movesToGo, 1);
    EXPECT_LE(controller->timeLeft, 2000);
    const u32 key = board->hashKey;
    // No legal move: no move is made, the period still counts.
    run("go");
    EXPECT_EQ(board->hashKey, key);
    // With no legal move nothing is played, but the period still ends: movesToGo is back at 2 and
    // the 30 s of a new period have been added.
    EXPECT_EQ(controller->movesToGo, 2);
    EXPECT_GT(controller->timeLeft, 30000 - 2000);
    run("level 40 5 0");
}

// What the engine move hands the search: the budget of its clock, capped so
// that a search never spends the time left. A mate in one ends each search at
// once; the limit stays behind in the search record.
TEST_F(ControllerTest, EngineMoveGivesTheSearchTheBudgetOfItsClock) {
    // The move number is appended per case, which sets the game ply of the position.
    const std::string mate = "sb k7/8/1K6/8/8/8/8/6Q1 w - - 0 ";
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::int64_t budgetMs;
    } cases[] = {
        // (2000 - 6200) / 40 + 1000 = 895, opening bonus 984; the cap (1000) does not bind.
        {"period with increment", {"level 40 0:02 1", mate + "1"}, 984},
        // (1500 - 6200) / 40 + 1000 = 883, bonus 971: more than the 1500 ms left allow.
        {"period with increment, little time left", {"level 40 0:02 1", mate + "1", "time 150"}, 500},
        {"period, nothing left beyond the margin", {"level 40 0:02 1", mate + "1", "time 50"}, 1},
        {"period at ply 29", {"level 40 5 0", mate + "30"}, 8079},
        {"period at ply 30", {"level 40 5 0", mate + "31"}, 7345},
        // 120000 / 50 + 12000.
        {"whole game with increment", {"level 0 2 12", mate + "1"}, 14400},
        // 59 + 12000 * 70 / 100 = 8459 with 1500 ms left.
        {"whole game with increment, little time left", {"level 0 2 12", mate + "1", "time 150"}, 500},
        {"fixed time per move", {"st 3", mate + "1", "time 150"}, 3000},
    };
    for (const Case& c : cases) {
        for (const std::string& line : c.lines) run(line);
        testing::internal::CaptureStdout();
        run("go");
        testing::internal::GetCapturedStdout();
        // timeLimit is in seconds; rounding to whole milliseconds makes it comparable with the
        // table.
        EXPECT_EQ(std::llround(controller->search->timeLimit * 1000.0), c.budgetMs) << c.name;
        // GAMOV shows the mate was played, so the search really ran with this limit.
        EXPECT_NE(controller->gameState & GAMOV, 0) << c.name << ": the mate was played";
    }
    run("level 40 5 0");
}

TEST_F(ControllerTest, FailedLoadbookAfterASuccessTurnsBookMovesOffAndClosesTheBook) {
    // A book that knows the position after 1.e4 only.
    run("m e2e4");
    BookEntry afterE4(board->hashKey, board->hashLock, board->sideToMove);
    std::vector<BookEntry> entries = {afterE4};
    run("new");
    // A reference to the global setting, so the prefix can be changed here and restored at the
    // end.
    std::string& directory = getConfig().bookDirectory;
    const std::string savedDirectory = directory;
    directory = "controller-loadbook-";
    std::ostringstream progress;
    ASSERT_TRUE(writeBook(directory + "book.bin", entries, progress));
    const bool useBook = controller->useBook;

    testing::internal::CaptureStdout();
    run("loadbook book.bin");
    // The book name is the directory setting used as a plain prefix.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Using opening book controller-loadbook-book.bin.\n");
    EXPECT_TRUE(controller->useBook);
    testing::internal::CaptureStdout();
    run("go");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a book move is silent";
    EXPECT_EQ(board->whitePieceAt(36), PAWN);  // e4

    run("new");
    testing::internal::CaptureStdout();
    run("loadbook missing.bin");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error\nCould not load opening book controller-loadbook-missing.bin\n");
    EXPECT_FALSE(controller->useBook);
    EXPECT_FALSE(controller->book.isOpen());
    BookEntry query = afterE4;
    EXPECT_FALSE(controller->book.probe(query));
    // The engine move searches now: thinking output instead of a silent move.
    run("time 1");
    testing::internal::CaptureStdout();
    run("go");
    // Thinking output shows that a search ran instead of a book move.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("SCORE"), std::string::npos);

    controller->useBook = useBook;
    std::remove((directory + "book.bin").c_str());
    directory = savedDirectory;
    run("new");
}

// "dd i" plays one quick move for the side to move and leaves the game's
// clock, time control and resignation count as they were.
TEST_F(ControllerTest, QuickEngineMoveLeavesTheClockAndTheResignationCountAlone) {
    const bool resign = getConfig().resign;
    getConfig().resign = true;
    // 30 moves in 4 minutes with 3 s increment, then 12345 centiseconds = 123450 ms on the clock.
    run("level 30 4:00 3");
    run("time 12345");
    controller->resignCount = 2;
    const ClockState before = controller->clockState();
    testing::internal::CaptureStdout();
    run("dd i");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(board->movesSinceSetup(), 1);
    EXPECT_EQ(controller->gameState & WTM, 0);
    // The quick move searches for 3 ms.
    EXPECT_EQ(std::llround(controller->search->timeLimit * 1000.0), 3);
    const ClockState after = controller->clockState();
    EXPECT_EQ(after.clockMode, before.clockMode);
    EXPECT_EQ(after.movesPerControl, before.movesPerControl);
    EXPECT_EQ(after.baseTime, before.baseTime);
    EXPECT_EQ(after.increment, before.increment);
    EXPECT_EQ(after.timeLeft, 123450);
    // Neither the time left nor the moves still to go in the period change for this move.
    EXPECT_EQ(after.movesToGo, 30);
    EXPECT_EQ(controller->resignCount, 2);
    getConfig().resign = resign;
    run("level 40 5 0");
}

// After every change of the position ply list 0 holds the moves of the side
// now to move, as a fresh generation lists them.
TEST_F(ControllerTest, PositionCommandsLeaveTheListOfTheSideToMove) {
    struct Case {
        const char* line;
        int side;
        int count;
    } cases[] = {
        {"m e2e4", BLACK, 20},
        {"M e5", WHITE, 29},
        {"undo", BLACK, 20},
        {"sb 4k3/8/8/8/8/8/8/R3K3 b - - 0 1", BLACK, 5},
    };
    for (const Case& c : cases) {
        run(c.line);
        // A copy, because generateMoves below overwrites ply list 0.
        const PlyMoveList list = board->plyLists[0];
        ASSERT_EQ(list.count, c.count) << c.line;
        for (int i = 0; i < list.count; ++i) {
            // Every listed move must start from a piece of the side to move.
            const int from = list.moves[i].from();
            EXPECT_NE(c.side == WHITE ? board->whitePieceAt(from) : board->blackPieceAt(from), 0)
                << c.line << ": " << list.moves[i].toCoordinates();
        }
        board->generateMoves(0, true);
        ASSERT_EQ(board->plyLists[0].count, list.count) << c.line;
        // The fresh generation must give the same moves in the same order, word for word.
        for (int i = 0; i < list.count; ++i) EXPECT_TRUE(list.moves[i].sameWord(board->plyLists[0].moves[i]));
    }
}

// A position that recurs only after a castling right was lost is not a
// repetition for the game, although its key is the same.
TEST(GameState, RepetitionNeedsTheSameCastlingRights) {
    // Without the fixture this test resets the shared controller itself, at the start and again at
    // the end.
    Controller& controller = getController();
    controller.executeCommand("new");
    const char* moves[] = {"Nf3", "f5", "Nc3", "c6", "d3", "Nf6", "Bd2", "d5", "Bf4", "d4",
                           "Nb1", "Qb6", "Nbd2", "Qxb2", "Nb3", "e6", "Bd2", "Bd6", "a4", "e5",
                           "Rb1", "Qa2", "Ra1", "Qb2", "Rb1", "Qa3", "Ra1", "Qb2"};
    // The rook leaves a1 for the first time while queenside castling is still possible, so the
    // first occurrence of rook on a1 with queen on b2 differs in rights from the later ones.
    for (const char* m : moves) controller.executeCommand(std::string("M ") + m);
    EXPECT_EQ(controller.gameState & GAMOV, 0) << "third occurrence only by key";
    // One more cycle gives the third occurrence with the same rights, which draws.
    for (const char* m : {"Rb1", "Qa3", "Ra1", "Qb2"}) controller.executeCommand(std::string("M ") + m);
    EXPECT_NE(controller.gameState & GAMOV, 0);
    EXPECT_NE(controller.gameState & REM, 0);
    controller.executeCommand("new");
}
