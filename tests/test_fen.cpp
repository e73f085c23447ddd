// FEN reading and set-up: the grammar, the checks of set-up, normalisation,
// the game-record base, and FEN files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "board_fixtures.h"
#include "base/config.h"
#include "position/board.h"
#include "position/fen.h"
#include "tests/child_process.h"

namespace {

using namespace sq;

struct Parsed {
    bool ok = false;
    SquareArray squares{};
    int ep = -1, fifty = -1, castling = -1, fullmoveMinus1 = -1, side = -1;
};

Parsed parse(const std::string& fen) {
    Parsed p;
    std::string text = fen;
    p.squares.clear();
    p.ok = parseFEN(text, p.squares, p.ep, p.fifty, p.castling, p.fullmoveMinus1, p.side);
    return p;
}

// A byte image of the whole Board, to show that a refused set-up changed nothing.
std::vector<unsigned char> snapshot(const Board& board) {
    std::vector<unsigned char> bytes(sizeof(Board));
    std::memcpy(bytes.data(), static_cast<const void*>(&board), sizeof(Board));
    return bytes;
}

// The set-up is refused silently and leaves the Board as `before` shows it.
void expectRefused(Board& board, const char* fen, const std::vector<unsigned char>& before) {
    std::string text = fen;
    CaptureConsole out;
    EXPECT_FALSE(board.setupFEN(text)) << fen;
    EXPECT_EQ(out.text(), "") << fen;
    EXPECT_TRUE(snapshot(board) == before) << fen;
}

}  // namespace

TEST(FenGrammar, AcceptedTexts) {
    const struct {
        const char* fen;
        int side, castling, ep, fifty, fullmoveMinus1;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", WHITE, 15, 0, 0, 0},
        // The four fields of an EPD line.
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3", BLACK, 15, E3, 0, 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - 7 0", WHITE, 0, 0, 7, 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 40", WHITE, 0, 0, 0, 39},
        {"4k3/8/8/8/8/8/8/4K3 w qkQK - 0 1", WHITE, 15, 0, 0, 0},
        {"4k3/8/8/8/8/8/8/4K3 w Kq - 0 1", WHITE, 1 | 8, 0, 0, 0},
        // An empty castling field means none.
        {"4k3/8/8/8/8/8/8/4K3 w  - 0 1", WHITE, 0, 0, 0, 0},
        // Any rank is accepted by the grammar.
        {"4k3/8/8/8/8/8/8/4K3 w - e4 0 1", WHITE, 0, E4, 0, 0},
        // Blanks and tabs around the text; whatever follows the fullmove number.
        {" \t4k3/8/8/8/8/8/8/4K3 b - - 3 12 \t", BLACK, 0, 0, 3, 11},
        {"4k3/8/8/8/8/8/8/4K3 w - - 3 12; c0 \"comment\"", WHITE, 0, 0, 3, 11},
        // Saturating numbers; the halfmove clock is kept within its byte.
        {"4k3/8/8/8/8/8/8/4K3 w - - 300 99999999999999999999", WHITE, 0, 0, 255, INT32_MAX - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        Parsed p = parse(c.fen);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.side, c.side);
        EXPECT_EQ(p.castling, c.castling);
        EXPECT_EQ(p.ep, c.ep);
        EXPECT_EQ(p.fifty, c.fifty);
        EXPECT_EQ(p.fullmoveMinus1, c.fullmoveMinus1);
    }
    Parsed start = parse("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(start.squares.colour(A8), BLACK);
    EXPECT_EQ(start.squares.piece(A8), ROOK);
    EXPECT_EQ(start.squares.piece(E1), KING);
    EXPECT_EQ(start.squares.colour(E1), WHITE);
    EXPECT_EQ(start.squares.colour(E4), EMPTY);
    EXPECT_EQ(start.squares.piece(D7), PAWN);
}

TEST(FenGrammar, RefusedTexts) {
    const char* cases[] = {
        "4k3/8/8/8/8/8/8/4K3 w - - 0",         // halfmove without fullmove
        "4k3/8/8/8/8/8/8/4K3 w - - 0 ",        // (trimmed to the same)
        "4k3/8/8/8/8/8/8/4K3 w - - x 1",       // empty number
        "4k3/8/8/8/8/8/8/4K3 w - - 1x 1",
        "4k3/8/8/8/8/8/8/4K3 w KK - 0 1",
        "4k3/8/8/8/8/8/8/4K3 w KQx - 0 1",
        "4k3/8/8/8/8/8/8/4K3 w - e9 0 1",
        "4k3/8/8/8/8/8/8/4K3 w - i3 0 1",
        "4k3/8/8/8/8/8/8/4K3 w - e3x",
        "4k3/ppp6/8/8/8/8/8/4K3 w - - 0 1",    // nine squares
        "4k3/ppp4/8/8/8/8/8/4K3 w - - 0 1",    // seven squares, then "/"
        "4k3/9/8/8/8/8/8/4K3 w - - 0 1",
        "4k3/08/8/8/8/8/8/4K3 w - - 0 1",
        "4k3/8/8/8/8/8/8/4K3/8 w - - 0 1",
        "4k3/8/8/8/8/8/8 w - - 0 1",
        "4k3/8/8/8/8/8/8/4K3 x - - 0 1",
        "4k3/8/8/8/8/8/8/4K3 w",
        "4k3/8/8/8/8/8/8/4K3  w - - 0 1",
        "4k3/8/8/8/8/8/8/4K3w - - 0 1",
        "4k3/8/8/8/8/8/8/4X3 w - - 0 1",
        "",
    };
    for (const char* fen : cases) EXPECT_FALSE(parse(fen).ok) << fen;
    // Only the first 255 characters are read: padding the halfmove clock
    // pushes the fullmove number out of reach.
    std::string padded = "4k3/8/8/8/8/8/8/4K3 w - - " + std::string(240, '0') + "5 1";
    EXPECT_FALSE(parse(padded).ok);
    std::string trailing = "4k3/8/8/8/8/8/8/4K3 w - - 5 1 " + std::string(300, 'x');
    EXPECT_TRUE(parse(trailing).ok);
}

TEST(FenSetup, RefusesPositionsTheEngineCannotPlay) {
    const char* cases[] = {
        "4k3/8/8/8/8/8/8/4KK2 w - - 0 1",          // two white kings
        "8/8/8/8/8/8/8/4K3 w - - 0 1",             // no black king
        "4k3/8/8/8/8/8/8/8 b - - 0 1",             // no white king
        "4k3/4R3/8/8/8/8/8/4K3 w - - 0 1",         // black in check with white to move
        "4k3/8/8/8/8/8/4r3/4K3 b - - 0 1",         // white in check with black to move
        "P3k3/8/8/8/8/8/8/4K3 w - - 0 1",          // pawn on rank 8
        "4k3/8/8/8/8/8/8/p3K3 w - - 0 1",          // pawn on rank 1
        "4k3/8/8/8/8/PPPPPPPP/P7/4K3 w - - 0 1",   // nine pawns
        "4k3/8/8/8/NNNNNNNN/NNNNNNNN/N7/4K3 w - - 0 1",  // seventeen men
    };
    Board& board = startPosition();
    const std::vector<unsigned char> before = snapshot(board);
    for (const char* fen : cases) expectRefused(board, fen, before);
    // The side to move may be in check.
    EXPECT_TRUE(setupPosition("4k3/8/8/8/8/8/4r3/4K3 w - - 0 1"));
    startPosition();
    // A grammar failure leaves the Board exactly as it was, too.
    std::string bad = "4k3/8/8/8/8/8/8/4K3 w - - 0";
    EXPECT_FALSE(board.setupFEN(bad));
    EXPECT_TRUE(snapshot(board) == before);
}

// A move gives at most a double check, and check evasion answers two check
// lines: a set-up with three or more checkers is refused like any other
// impossible one, while the double checks of real games stay accepted and
// get exactly their legal replies.
TEST(FenSetup, RefusesMoreThanTwoCheckersKeepsDoubleChecks) {
    const char* refused[] = {
        "4r2k/8/8/8/r3K3/8/8/1b6 w - - 0 1",      // rook file, rook rank, bishop diagonal
        "4k3/8/3N1N2/8/8/8/8/4R1K1 b - - 0 1",    // two knights and a rook
        "4k3/3P1P2/8/8/8/8/8/4R1K1 b - - 0 1",    // two pawns and a rook
        "1q2r2k/8/8/8/r3K3/8/8/1b6 w - - 0 1",    // four
    };
    Board& board = startPosition();
    const std::vector<unsigned char> before = snapshot(board);
    for (const char* fen : refused) expectRefused(board, fen, before);
    const struct {
        const char* fen;
        int legalMoves;
    } doubleChecks[] = {
        {"4k3/8/3N4/8/8/8/8/4R1K1 b - - 0 1", 3},   // Ne4-d6 uncovers the rook
        {"4k3/4R3/8/1B6/8/8/8/6K1 b - - 0 1", 3},   // Rd7-e7 uncovers the bishop
        {"4r1k1/8/8/8/8/3n4/8/4K3 w - - 0 1", 3},   // Ne5-d3 uncovers the rook
    };
    for (const auto& c : doubleChecks) {
        SCOPED_TRACE(c.fen);
        ASSERT_TRUE(setupPosition(c.fen));
        // Legal replies from scratch: every pseudo-legal move that keeps the king safe.
        std::vector<std::string> legal;
        for (const Move& m : generatedMoves()) {
            board.makeMove(m);
            if (board.isPositionLegal()) legal.push_back(m.toCoordinates());
            board.unmakeMove();
        }
        EXPECT_EQ(int(legal.size()), c.legalMoves);
        if (!board.inCheck(board.sideToMove)) continue;
        board.generateEvasions(0);
        std::vector<std::string> evasions;
        for (const Move& m : listMoves(board, 0)) evasions.push_back(m.toCoordinates());
        std::sort(legal.begin(), legal.end());
        std::sort(evasions.begin(), evasions.end());
        EXPECT_EQ(evasions, legal);
    }
    startPosition();
}

TEST(FenSetup, NormalisesEnPassantAndCastling) {
    const struct {
        const char* fen;
        int ep, castling;
    } cases[] = {
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", D6, 0},
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", D3, 0},
        {"4k3/8/8/4P3/8/8/8/4K3 w - d6 0 1", 0, 0},      // no pawn behind
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d3 0 1", 0, 0},     // wrong rank
        {"4k3/8/8/3pP3/8/8/8/4K3 b - d6 0 1", 0, 0},     // wrong side
        {"4k3/3n4/8/3pP3/8/8/8/4K3 w - d6 0 1", 0, 0},   // origin square occupied
        {"4k3/8/3n4/3pP3/8/8/8/4K3 w - d6 0 1", 0, 0},   // target square occupied
        {"4k3/8/8/3PP3/8/8/8/4K3 w - d6 0 1", 0, 0},     // own pawn behind
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 0, 15},
        {"r3k3/8/8/8/8/8/8/4K2R w KQkq - 0 1", 0, CASTLE_WK | CASTLE_BQ},
        {"r3k2r/8/8/8/8/8/8/R2K3R w KQkq - 0 1", 0, CASTLE_BK | CASTLE_BQ},
        {"1r2k1r1/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 0, CASTLE_WK | CASTLE_WQ},
        {"r3k2r/8/8/8/8/8/8/rN2K2R b KQkq - 0 1", 0, CASTLE_WK | CASTLE_BK | CASTLE_BQ},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        ASSERT_TRUE(setupPosition(c.fen));
        EXPECT_EQ(getBoard().epSquare, c.ep);
        EXPECT_EQ(getBoard().castlingRights, c.castling);
    }
    startPosition();
}

TEST(FenSetup, SetsTheBoardUp) {
    Board& board = startPosition();
    const u32 startKey = board.hashKey, startLock = board.hashLock;
    board.historyTable[3][4] = 77;
    std::string text = "  rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 12 40\t";
    CaptureConsole out;
    ASSERT_TRUE(board.setupFEN(text));
    EXPECT_EQ(text, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 12 40");
    EXPECT_NE(out.text().find("Setting up FEN position ... OK.\n"), std::string::npos);
    EXPECT_EQ(board.hashKey, startKey);
    EXPECT_EQ(board.hashLock, startLock);
    EXPECT_EQ(board.pawnKey, 0x23F896CBu);
    EXPECT_EQ(board.pawnLock, 0x817AD7D9u);
    EXPECT_EQ(board.fiftyMoveCounter, 12);
    EXPECT_EQ(board.historyLength, 39);
    EXPECT_EQ(board.setupBase(), 39);
    EXPECT_EQ(board.movesSinceSetup(), 0);
    EXPECT_EQ(board.irreversibleCount, 0);
    EXPECT_EQ(board.historyTable[3][4], 0);
    EXPECT_EQ(board.pieceCounters.whiteTotal, 16);
    EXPECT_TRUE(board.checkInvariants());
    startPosition();
}

TEST(FenSetup, GameRecordKeepsRoomForAGame) {
    // A move number near or past the record's size starts the record lower,
    // leaving room for at least 256 more entries.
    const struct {
        const char* fullmove;
        int historyLength;
    } cases[] = {{"1", 0}, {"0", 0}, {"257", 256}, {"258", 256}, {"600", 256}, {"2147483647", 256}};
    Board& board = getBoard();
    for (const auto& c : cases) {
        ASSERT_TRUE(setupPosition(std::string("4k3/8/8/8/8/8/8/4K3 w - - 0 ") + c.fullmove));
        EXPECT_EQ(board.historyLength, c.historyLength) << c.fullmove;
        EXPECT_EQ(board.setupBase(), c.historyLength);
        EXPECT_GE(GAME_RECORD_SIZE - board.historyLength, 256);
    }
    startPosition();
    EXPECT_EQ(board.setupBase(), 0);
}

TEST(FenFile, LoadsTheFirstLineReadOnly) {
    const std::string name = "board_test_position.fen";
    {
        std::ofstream file(name, std::ios::binary | std::ios::trunc);
        file << "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 17\r\nsecond line\r\n";
    }
    ::chmod(name.c_str(), 0444);  // reading needs no write access
    Board& board = getBoard();
    {
        CaptureConsole out;
        EXPECT_TRUE(board.loadFENFile(name));
        EXPECT_EQ(out.text().substr(0, 40), "Opening " + name + " ... OK.\n");
    }
    EXPECT_EQ(board.historyLength, 16);
    EXPECT_EQ(board.epSquare, D6);
    ::chmod(name.c_str(), 0644);
    std::remove(name.c_str());
    {
        const std::vector<unsigned char> before = snapshot(board);
        CaptureConsole out;
        EXPECT_FALSE(board.loadFENFile("no_such_position.fen"));
        EXPECT_EQ(out.text(), "Opening no_such_position.fen ... Error!\n");
        EXPECT_TRUE(snapshot(board) == before);
    }
    startPosition();
}

// Only a regular file is a FEN file: a pipe would hang the set-up for good and
// /dev/zero grow its first line without end. Both are refused like a file that
// does not open, at once; the child that reads them is killed when it hangs.
TEST(FenFile, FilesThatAreNotRegularAreRefusedAtOnce) {
    const tavi_test::NonRegularFiles files("fen_fifo_" + std::to_string(::getpid()),
                                           "fen_zero_" + std::to_string(::getpid()));
    ASSERT_EQ(files.fifoStatus, 0);
    Board& board = getBoard();
    startPosition();
    for (const std::string& name : {files.fifo, files.zero, std::string("/dev/zero")}) {
        const int status = tavi_test::runInChild([&] {
            const std::vector<unsigned char> before = snapshot(board);
            CaptureConsole out;
            const bool loaded = board.loadFENFile(name);
            return !loaded && out.text() == "Opening " + name + " ... Error!\n" && snapshot(board) == before ? 0 : 1;
        });
        EXPECT_EQ(status, 0) << name << (status == tavi_test::CHILD_TIMED_OUT ? " hangs" : "");
    }
}

// The FEN directory is a plain prefix: the name goes behind it as it stands,
// with no separator put between. Each file holds another move number, which
// tells which file was read; the working directory holds the name too.
TEST(FenFile, NameIsReadBehindTheDirectoryPrefix) {
    namespace fs = std::filesystem;
    const std::string dir = "fen_prefix_" + std::to_string(::getpid());
    const std::string name = "pos.fen";
    fs::remove_all(dir);
    fs::create_directories(dir + "/sub");
    const auto write = [](const std::string& path, int fullmove) {
        std::ofstream(path, std::ios::binary) << "4k3/8/8/8/8/8/8/4K2R w K - 0 " << fullmove << "\n";
    };
    write(dir + "/" + name, 12);
    write(dir + "/x-" + name, 7);
    write(dir + name, 3);
    write(dir + "/sub/" + name, 40);
    std::string& prefix = getConfig().fenDirectory;
    const std::string saved = prefix;
    const struct {
        std::string prefix;
        int historyLength;
    } cases[] = {{dir + "/", 11}, {dir + "/x-", 6}, {dir, 2}, {dir + "/sub/", 39}};
    Board& board = getBoard();
    for (const auto& c : cases) {
        prefix = c.prefix;
        CaptureConsole out;
        EXPECT_TRUE(board.loadFENFile(name)) << c.prefix;
        EXPECT_EQ(out.text().substr(0, out.text().find('\n') + 1), "Opening " + c.prefix + name + " ... OK.\n");
        EXPECT_EQ(board.historyLength, c.historyLength) << "prefix \"" << c.prefix << "\"";
    }
    prefix = saved;
    fs::remove_all(dir);
    fs::remove(dir + name);
    startPosition();
}
