#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "files/pgn_reader.h"
#include "position/board.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Set-ups print progress and hash-clearing lines on the console; tests keep
// them off the test output.
class QuietConsole {
public:
    QuietConsole() : saved(std::cout.rdbuf(sink.rdbuf())) {}
    ~QuietConsole() { std::cout.rdbuf(saved); }
    std::string text() const { return sink.str(); }

private:
    std::ostringstream sink;
    std::streambuf* saved;
};

struct Outcome {
    std::int64_t gamesRead = 0;   // games read without error
    std::string error;            // message of the first failure, "" when none
    int code = 0;
};

// Reads a PGN text as its own file, game after game, up to the first error.
// Tests run in parallel in one directory: each uses a file named after itself.
std::string casePath() {
    return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".pgn";
}

Outcome readAll(PGNDatabase& db, const std::string& text) {
    const std::string path = casePath();
    writeFile(path, text);
    Outcome outcome;
    try {
        db.open(path);
        ++outcome.gamesRead;
        while (!db.atEnd()) {
            db.nextGame();
            ++outcome.gamesRead;
        }
    } catch (const ParseErrorException& e) {
        outcome.error = e.message;
        outcome.code = e.code;
    }
    return outcome;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

TEST(PgnReader, GameTable) {
    QuietConsole quiet;
    PGNDatabase db(&getBoard());
    ASSERT_TRUE(db.create());
    struct Case {
        const char* name;
        std::string text;
        std::int64_t gamesRead;
        const char* error;
        int code;
        int lastMoves;    // moves of the last game read or failed
        int resultCode;   // of the last game read, -1 to skip
    } cases[] = {
        {"tags and three moves", "[Event \"E\"]\n[White \"W\"]\n\n1. e4 e5 2. Nf3 1-0\n", 1, "", 0, 3, 0},
        {"nested variations", "1. e4 (1. d4 d5 (1... Nf6) 2. c4) 1... e5 *", 1, "", 0, 2, 3},
        {"sibling variations", "1. e4 (1. d4) (1. c4 (1. Qh5)) e5 0-1", 1, "", 0, 2, 1},
        {"illegal move inside a variation", "1. e4 (1. Ke5 Qxx9) e5 1/2-1/2", 1, "", 0, 2, 2},
        {"NAGs after moves", "1. e4 $1 $14 e5 $2 2. Nf3 $3 0-1", 1, "", 0, 3, 1},
        {"black move number", "1. e4 1... e5 2. Nf3 2... Nc6 *", 1, "", 0, 4, 3},
        {"wrong move number", "7. e4 e5 1/2-1/2", 1, "", 0, 2, 2},
        {"no movetext", "[Event \"E\"]\n*", 1, "", 0, 0, 3},
        {"two games", "1. e4 1-0\n\n[Event \"2\"]\n1. d4 d5 0-1\n", 2, "", 0, 2, 1},
        {"castling and promotion", "[FEN \"4k3/P7/8/8/8/8/8/R3K3 w Q - 0 1\"]\n1. O-O-O Kf7 2. a8=Q *", 1, "",
         0, 3, 3},
        {"FEN with black to move", "[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1\"]\n1... Kd7 2. e4 *", 1, "", 0, 2, 3},
        {"check marks", "1. e4 f5 2. Qh5+ g6 3. Qxg6+ hxg6 *", 1, "", 0, 6, 3},
        {"NAG before the first move", "$1 1. e4 *", 0, "No match.", 1, 0, -1},
        {"missing result", "1. e4 e5", 0, "No match.", 1, 2, -1},
        {"missing result before the next game", "1. e4 e5\n\n[Event \"2\"]\n1. d4 *", 0, "No match.", 1, 2, -1},
        {"suffix annotation", "1. e4! e5 *", 0, "No match.", 1, 1, -1},
        {"EOF inside a variation", "1. e4 (1. d4 d5", 0, "Unexpected end of file in RAV.", 1, 1, -1},
        {"ambiguous SAN", "1. e4 e5 2. Nc3 Nc6 3. Ne2 *", 0, "Move is ambiguous.", 2, 4, -1},
        {"SAN syntax", "1. e4 e5 2. Zz4 *", 0, "Syntax Error in SAN-Move.", 2, 2, -1},
        {"SAN not possible", "1. e5 *", 0, "SAN-Move not possible.", 2, 0, -1},
        {"pawn promotion without piece", "[FEN \"4k3/P7/8/8/8/8/8/4K3 w - - 0 1\"]\n1. a8 *", 0, "Move is ambiguous.",
         2, 0, -1},
        {"number then result", "1. *", 0, "Syntax Error in SAN-Move.", 2, 0, -1},
        {"illegal FEN tag", "[FEN \"not a position\"]\n1. e4 *", 0, "Illegal FEN tag.", 1, 0, -1},
        {"empty file", "", 0, "No match.", 1, 0, -1},
        {"file ends inside a tag pair", "[Event \"x\"", 0, "No match.", 1, 0, -1},
        {"game filling the record", repeat("Nf3 Nf6 Ng1 Ng8 ", 127) + "Nf3 Nf6 Ng1 *", 1, "", 0,
         GAME_RECORD_SIZE - 1, 3},
        {"game too long", repeat("Nf3 Nf6 Ng1 Ng8 ", 128) + "*", 0, "Game too long.", 2, GAME_RECORD_SIZE - 1, -1},
        {"deep variation, closed", "1. e4 " + std::string(200000, '(') + std::string(200000, ')') + " e5 *", 1, "",
         0, 2, 3},
        {"a million open parentheses", "1. e4 " + std::string(1000000, '('), 0, "Unexpected end of file in RAV.", 1,
         1, -1},
        {"bytes above 127 in comments and strings", "[White \"\xE9\xE8\"]\n1. e4 {\xFC\xFF} e5 *", 1, "", 0, 2, 3},
        {"CRLF lines", "[Event \"E\"]\r\n\r\n1. e4 e5\r\n2. Nf3 1-0\r\n", 1, "", 0, 3, 0},
    };
    for (const auto& c : cases) {
        Outcome o = readAll(db, c.text);
        EXPECT_EQ(o.gamesRead, c.gamesRead) << c.name;
        EXPECT_EQ(o.error, c.error) << c.name;
        EXPECT_EQ(o.code, c.code) << c.name;
        EXPECT_EQ(int(db.moves().size()), c.lastMoves) << c.name;
        if (c.resultCode >= 0) {
            EXPECT_EQ(db.resultCode, c.resultCode) << c.name;
        }
    }
}

TEST(PgnReader, GameIsPlayedOnTheBoard) {
    QuietConsole quiet;
    Board& board = getBoard();
    PGNDatabase db(&board);
    ASSERT_TRUE(db.create());
    Outcome o = readAll(db, "[Event \"E\"]\n[Site \"S\"]\n\n1. e4 e5 2. Nf3 1-0\n");
    EXPECT_EQ(o.error, "");
    EXPECT_TRUE(db.atEnd());
    EXPECT_EQ(db.resultCode, RESULT_WHITE_WINS);
    ASSERT_EQ(db.moves().size(), 3u);
    EXPECT_EQ(db.moves()[2].toCoordinates(), "g1f3");
    EXPECT_EQ(board.gamePly(), 3);
    EXPECT_EQ(board.sideToMove, BLACK);
    EXPECT_EQ(board.whitePieceAt(45), KNIGHT);  // f3
    EXPECT_EQ(db.tags().at("Site"), "S");

    // The FEN tag sets the start position; its move number sets the ply.
    o = readAll(db, "[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 10\"]\n10. e4 Kd7 *");
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(board.gamePly(), 11);
    EXPECT_EQ(board.whitePieceAt(36), PAWN);  // e4

    // The ply-0 list belongs to the final position.
    int legal = 0;
    for (int i = 0; i < board.plyLists[0].count; ++i) {
        board.makeMove(board.plyLists[0].moves[i]);
        if (board.isPositionLegal()) ++legal;
        board.unmakeMove();
    }
    EXPECT_EQ(legal, 6);  // white king on e1 (5) and the pawn push e5
}

TEST(PgnReader, TagPairsAndSkippedTags) {
    QuietConsole quiet;
    PGNDatabase db(&getBoard());
    ASSERT_TRUE(db.create());
    Outcome o = readAll(db,
                        "[Event]\n[Site here]\n[Round \"3\"]\n[Round \"4\"]\n[ \"v\"]\n[White \"A \\ B\"]\n1. e4 *");
    EXPECT_EQ(o.error, "");
    std::map<std::string, std::string> expected = {
        {"Event", "Event"}, {"Site", "here"}, {"Round", "4"}, {"v", ""}, {"White", "A \\ B"}};
    EXPECT_EQ(db.tags(), expected);
}

TEST(PgnReader, DatabaseStates) {
    QuietConsole quiet;
    PGNDatabase fresh(&getBoard());
    try {
        fresh.nextGame();
        FAIL() << "no exception";
    } catch (const ParseErrorException& e) {
        EXPECT_EQ(e.message, "ERROR IN PGNPARSE: use create first.");
        EXPECT_EQ(e.code, 6);
    }
    EXPECT_THROW(fresh.atEnd(), ParseErrorException);
    EXPECT_THROW(fresh.open("x.pgn"), ParseErrorException);

    ASSERT_TRUE(fresh.create());
    auto expectError = [&](auto call, const char* message, int code) {
        try {
            call();
            ADD_FAILURE() << "no exception for " << message;
        } catch (const ParseErrorException& e) {
            EXPECT_EQ(e.message, message);
            EXPECT_EQ(e.code, code);
        }
    };
    expectError([&] { fresh.nextGame(); }, "No PGN file open.", 3);
    expectError([&] { fresh.open("no_such_file.pgn"); }, "File not found.", 3);
    std::filesystem::create_directory("pgn_dir.pgn");
    expectError([&] { fresh.open("pgn_dir.pgn"); }, "File not found.", 3);
    std::filesystem::remove("pgn_dir.pgn");
    expectError([&] { fresh.open("/dev/null"); }, "File not found.", 3);
    EXPECT_FALSE(fresh.isFileOpen());

    Outcome o = readAll(fresh, "1. e4 *\n1. d4 *\n1. c4 *\n");
    EXPECT_EQ(o.gamesRead, 3);
    expectError([&] { fresh.nextGame(); }, "No more games in database.", 3);

    // A read-only file is read (nothing is ever written to it).
    writeFile("readonly.pgn", "1. e4 *");
    std::filesystem::permissions("readonly.pgn", std::filesystem::perms::owner_read);
    EXPECT_NO_THROW(fresh.open("readonly.pgn"));
    std::filesystem::remove("readonly.pgn");

    // The command wrapper turns reader errors into command errors of code 6.
    try {
        runPGNCommand([&] { fresh.nextGame(); });
        FAIL() << "no exception";
    } catch (const BadCmdException& e) {
        EXPECT_EQ(e.message, "No more games in database.");
        EXPECT_EQ(e.code, 6);
    }

    // A log that cannot be created leaves the reader not created.
    EXPECT_FALSE(fresh.create("no_such_dir/error.log"));
    EXPECT_FALSE(fresh.isCreated());
    EXPECT_THROW(fresh.nextGame(), ParseErrorException);
}

TEST(PgnReader, GoldenErrorLog) {
    QuietConsole quiet;
    PGNDatabase db(&getBoard());
    ASSERT_TRUE(db.create("golden_error.log"));
    const std::string pgn =
        "[Event \"Golden\"]\n"
        "[Site unquoted]\n"
        "[White \"A\"]\n"
        "\n"
        "1. e4 e5 3. Nf3\n"
        "{ a comment } Nc6 *\n"
        "\n"
        "[Black \"B\"]\n"
        "1. d4 d5 2. c4\n";
    Outcome o = readAll(db, pgn);
    EXPECT_EQ(o.gamesRead, 1);
    EXPECT_EQ(o.error, "No match.");
    const std::string hyphens(36, '-');
    const std::string expected =
        "PARSE-FEHLER\n"
        "tokid     = 0\n"
        "lineno    = 2\n"
        "lookahead = SYMBOL\n"
        "-> WARNING: Couldn\xB4t read tagpair in line 2\n"
        "-> SKIPPING\n" +
        hyphens + "\n             taglist\n" + hyphens + "\n\n" +
        "[Event ---> Golden]\n"
        "[Site ---> unquoted]\n"
        "[White ---> A]\n"
        "MOVE NO#: 0     e2e4               [lineno=5]\n"
        "MOVE NO#: 1     e7e5               [lineno=5]\n"
        "-> Wrong move number indication.\n"
        "MOVE NO#: 2     g1f3               [lineno=5]\n"
        "MOVE NO#: 3     b8c6               [lineno=6]\n"
        "====> RESULT *\n" +
        hyphens + "\n             taglist\n" + hyphens + "\n\n" +
        "[Black ---> B]\n"
        "MOVE NO#: 0     d2d4               [lineno=9]\n"
        "MOVE NO#: 1     d7d5               [lineno=9]\n"
        "MOVE NO#: 2     c2c4               [lineno=9]\n"
        "====> RESULT c4\n"
        "PARSE-FEHLER\n"
        "tokid     = 12\n"
        "lineno    = 10\n"
        "lookahead = ???\n";
    // Flushed before the error reached the caller.
    EXPECT_EQ(readFile("golden_error.log"), expected);

    // A SAN error: the move line comes first, with the null move.
    ASSERT_TRUE(db.create("golden_error.log"));
    o = readAll(db, "1. e4 e5 2. Ke3 *");
    EXPECT_EQ(o.error, "SAN-Move not possible.");
    EXPECT_EQ(readFile("golden_error.log"),
              hyphens + "\n             taglist\n" + hyphens + "\n\n" +
                  "MOVE NO#: 0     e2e4               [lineno=1]\n"
                  "MOVE NO#: 1     e7e5               [lineno=1]\n"
                  "MOVE NO#: 2     a8a8               [lineno=1]\n");

    // A game longer than the record: its last move line, then the game's
    // number and the line of the move that does not fit.
    ASSERT_TRUE(db.create("golden_error.log"));
    o = readAll(db, "1. e4 *\n\n" + repeat("Nf3 Nf6 Ng1 Ng8\n", 128) + "*\n");
    EXPECT_EQ(o.gamesRead, 1);
    EXPECT_EQ(o.error, "Game too long.");
    const std::string tooLong =
        "MOVE NO#: 510     f3g1               [lineno=130]\n"
        "-> Game too long: game 2 goes beyond ply 511 in line 130\n";
    const std::string log = readFile("golden_error.log");
    ASSERT_GE(log.size(), tooLong.size());
    EXPECT_EQ(log.substr(log.size() - tooLong.size()), tooLong);

    // Without a log name the open log keeps its content.
    const std::string before = readFile("golden_error.log");
    ASSERT_TRUE(db.create());
    readAll(db, "1. d4 d5 *");
    EXPECT_EQ(readFile("golden_error.log"), before);
    std::filesystem::remove("golden_error.log");
}

TEST(PgnReader, MasterFileScansAllGames) {
    QuietConsole quiet;
    PGNDatabase db(&getBoard());
    ASSERT_TRUE(db.create("scan_error.log"));
    EXPECT_EQ(db.scan(std::string(TAVI_DATA_DIR) + "/games-master.pgn"), 5198);
    std::filesystem::remove("scan_error.log");
}

// Each game of the feature and annotated files, read on its own, either reads
// or fails with one of the reader's messages for its construct.
TEST(PgnReader, FeatureAndAnnotatedFilesReadOrFailCleanly) {
    QuietConsole quiet;
    PGNDatabase db(&getBoard());
    ASSERT_TRUE(db.create("features_error.log"));
    const std::vector<std::string> allowed = {"No match.", "Unexpected end of file in RAV.",
                                              "Syntax Error in SAN-Move.", "SAN-Move not possible.",
                                              "Move is ambiguous.", "Illegal FEN tag."};
    for (const char* name : {"games-pgn-features.pgn", "games-annotated.pgn"}) {
        const std::string text = readFile(std::string(TAVI_DATA_DIR) + "/" + name);
        ASSERT_FALSE(text.empty()) << name;
        // Whole file: reads up to its first faulty game.
        Outcome whole = readAll(db, text);
        if (!whole.error.empty()) {
            EXPECT_NE(std::find(allowed.begin(), allowed.end(), whole.error), allowed.end()) << whole.error;
        }
        // Game by game, cut before each "[Event " line.
        std::vector<std::string> games;
        std::size_t start = 0;
        for (;;) {
            std::size_t next = text.find("\n[Event ", start + 1);
            games.push_back(text.substr(start, next == std::string::npos ? std::string::npos : next + 1 - start));
            if (next == std::string::npos) break;
            start = next + 1;
        }
        int readGames = 0;
        for (const auto& game : games) {
            Outcome o = readAll(db, game);
            if (o.error.empty()) {
                ++readGames;
            } else {
                std::cerr << name << ": " << o.error << " in part starting " << game.substr(0, 60) << "\n";
                EXPECT_NE(std::find(allowed.begin(), allowed.end(), o.error), allowed.end())
                    << name << ": " << o.error;
            }
        }
        EXPECT_GT(readGames, 0) << name;
        std::cerr << name << ": " << readGames << " of " << games.size() << " parts read\n";
    }
    std::filesystem::remove("features_error.log");
}

// The games of the feature and annotated files one by one (the reader does
// not resynchronise after a faulty game, so each is read as a file of its
// own, cut before every "[Event" tag, spaced or not): which read, with how
// many main-line moves and which result, and which fail, with which message.
TEST(PgnReader, FeatureAndAnnotatedGamesHaveTheirOwnOutcome) {
    QuietConsole quiet;
    PGNDatabase db(&getBoard());
    ASSERT_TRUE(db.create("outcome_error.log"));
    const auto parts = [](const std::string& text) {
        std::vector<std::string> cut;
        std::size_t start = 0;
        for (std::size_t at = 1; at < text.size(); ++at) {
            if (text.compare(at, 6, "[Event") == 0 || text.compare(at, 7, "[ Event") == 0) {
                cut.push_back(text.substr(start, at - start));
                start = at;
            }
        }
        cut.push_back(text.substr(start));
        return cut;
    };
    struct Expected {
        std::int64_t gamesRead;
        const char* error;
        std::size_t moves;  // read of the game, also of a failed one
        int result;         // of a game read
    };
    const char* noMatch = "No match.";
    const struct {
        const char* file;
        Expected whole;
        std::vector<Expected> games;
    } files[] = {
        {"games-pgn-features.pgn",
         // The garbage before the first tag is no game: "%" starts no token.
         {0, noMatch, 0, 0},
         {
             {0, noMatch, 0, 0},
             {1, "", 18, RESULT_DRAW},         // clock comments, a "%" line inside a variation
             {1, "", 15, RESULT_UNKNOWN},      // FEN start, promotions on both sides
             {1, "", 5, RESULT_BLACK_WINS},    // black to move first
             {1, "", 4, RESULT_UNKNOWN},       // nested and sibling variations
             {1, "", 7, RESULT_DRAW},          // FEN ending
             {1, "", 3, RESULT_UNKNOWN},       // comments around a variation
             {1, "", 6, RESULT_UNKNOWN},       // empty variations, a result inside one
             {1, "", 6, RESULT_UNKNOWN},       // null moves inside variations only
             {1, "", 4, RESULT_UNKNOWN},       // continuations after a FEN start
             {1, "", 4, RESULT_UNKNOWN},       // tag text inside a comment
             {0, noMatch, 2, 0},               // "!?" after a6 starts no token
             {1, "", 3, RESULT_UNKNOWN},       // no blanks at all
             {1, "", 2, RESULT_UNKNOWN},       // blanks inside the brackets
             {0, noMatch, 0, 0},               // an annotation before the first move
             {0, noMatch, 2, 0},               // both castlings, then the end of the file
         }},
        {"games-annotated.pgn",
         {5, "", 70, RESULT_DRAW},
         {
             {1, "", 118, RESULT_DRAW},
             {1, "", 145, RESULT_WHITE_WINS},
             {1, "", 75, RESULT_WHITE_WINS},
             {1, "", 81, RESULT_WHITE_WINS},
             {1, "", 70, RESULT_DRAW},
         }},
    };
    const auto check = [&db](const Outcome& o, const Expected& e, const std::string& where) {
        EXPECT_EQ(o.gamesRead, e.gamesRead) << where;
        EXPECT_EQ(o.error, e.error) << where;
        EXPECT_EQ(db.moves().size(), e.moves) << where;
        if (o.error.empty()) {
            EXPECT_EQ(db.resultCode, e.result) << where;
        }
    };
    for (const auto& f : files) {
        const std::string text = readFile(std::string(TAVI_DATA_DIR) + "/" + f.file);
        ASSERT_FALSE(text.empty()) << f.file;
        check(readAll(db, text), f.whole, std::string(f.file) + " whole");
        const std::vector<std::string> games = parts(text);
        ASSERT_EQ(games.size(), f.games.size()) << f.file;
        for (std::size_t g = 0; g < games.size(); ++g)
            check(readAll(db, games[g]), f.games[g], std::string(f.file) + " part " + std::to_string(g));
    }
    std::filesystem::remove("outcome_error.log");
}

TEST(PgnReader, DebianEcoFileScansAllGames) {
    const std::string eco = "/usr/share/pgn-extract/eco.pgn";
    if (!std::filesystem::exists(eco)) GTEST_SKIP() << eco << " not installed (package pgn-extract)";
    QuietConsole quiet;
    PGNDatabase db(&getBoard());
    ASSERT_TRUE(db.create());
    EXPECT_EQ(db.scan(eco), 2014);
}

TEST(PgnReader, StoredMovesAreCheckedBeforeTheyAreReplayed) {
    QuietConsole quiet;
    Board& board = getBoard();
    PGNDatabase db(&board);
    ASSERT_TRUE(db.create());
    Outcome o = readAll(db, "[FEN \"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1\"]\n1. Kd1 Kd8 2. Bd3 *");
    ASSERT_EQ(o.error, "");
    const std::vector<Move> moves = db.moves();
    ASSERT_EQ(moves.size(), 3u);

    // Back at the start: the first move fits, the later ones do not yet
    // (stepping replays a stored move only through makeMoveIfLegal).
    ASSERT_TRUE(setUpGameStart(board, db.tags()));
    EXPECT_EQ(board.gamePly(), 0);
    EXPECT_EQ(board.makeMoveIfLegal(moves[1]), 0);  // black's move, white to move
    EXPECT_EQ(board.makeMoveIfLegal(moves[2]), 0);  // Bd3 is pinned here
    EXPECT_EQ(board.makeMoveIfLegal(moves[0]), 1);
    EXPECT_EQ(board.makeMoveIfLegal(moves[1]), 1);
    EXPECT_EQ(board.makeMoveIfLegal(moves[2]), 1);
    EXPECT_EQ(board.makeMoveIfLegal(Move()), 0);
    EXPECT_EQ(board.movesSinceSetup(), 3);

    // A refused FEN tag is reported; no tag means the standard start.
    EXPECT_FALSE(setUpGameStart(board, {{"FEN", "8/8/8 w - -"}}));
    EXPECT_TRUE(setUpGameStart(board, {}));
    EXPECT_EQ(board.plyLists[0].count, 20);
}
