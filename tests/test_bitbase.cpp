/*
 * Checks the king-and-pawn bitbase from end to end. The file the build made is compared by size,
 * set-bit count and hash. The position index is checked for its normalisation and mirror symmetry,
 * and known positions are probed. A full generation must print the expected statistics, reproduce
 * the built file and hand the game board back unchanged. The raw word reader and writer are tested
 * on long, short and missing files, on byte order, and on how the writer treats its temporary and
 * symbolic links.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "eval_fixture.h"
#include "position/board.h"
#include "search/bitbase.h"

using namespace evaltest;

namespace {

// Reads the whole file in binary mode so no byte is translated; if the file cannot be opened the
// stream yields end of input at once and the result is empty, which the size assertions then
// catch.
std::vector<unsigned char> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>());
}

// FNV-1a over the file: one number that both word sizes must reproduce.
u64 fingerprint(const std::vector<unsigned char>& bytes) {
    // The 64-bit FNV-1a offset basis and prime; folding each byte in with XOR before the multiply
    // is what makes this FNV-1a, and the multiply wraps modulo 2^64 as unsigned arithmetic does.
    u64 h = 0xcbf29ce484222325ull;
    for (unsigned char b : bytes) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    return h;
}

// Expected fingerprint of the bitbase file, shared by the check of the built file and the check of
// a freshly generated one, so both must match byte for byte.
constexpr u64 BITBASE_FINGERPRINT = 0x299ec0daf45fcceeull;

// Counts one-bits a byte at a time by testing each of the eight positions; for example 0xAB
// (10101011) adds 5. The total 111282 checked below equals the generator's final won-position
// count.
int setBits(const std::vector<unsigned char>& bytes) {
    int n = 0;
    for (unsigned char b : bytes)
        for (int i = 0; i < 8; ++i) n += (b >> i) & 1;
    return n;
}

// Truncates so a shorter rewrite leaves no old tail, and writes in binary so the bytes land
// unchanged.
void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

// The file the build produced: exact size, bit count and content on both word sizes.
TEST(Bitbase, BuiltFileHasTheKnownContent) {
    const std::vector<unsigned char> bytes = readBytes(KPK_FILE_NAME);
    // Asserted first: with the wrong size the bit count and fingerprint would mean nothing.
    ASSERT_EQ(std::int64_t(bytes.size()), KPK_FILE_BYTES);
    EXPECT_EQ(setBits(bytes), 111282);
    EXPECT_EQ(fingerprint(bytes), BITBASE_FINGERPRINT);
}

TEST(Bitbase, IndexNormalisesToWhitePawnOnFilesAToD) {
    ASSERT_TRUE(setUp("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"));
    // The index packs a 32-bit word number and a bit number: 221687 = 6927 * 32 + 23, so the probe
    // reads bit 23 of word 6927.
    EXPECT_EQ(KpkDatabase::index(getBoard()), 221687u);
    EXPECT_EQ(221687u >> 5, 6927u);
    EXPECT_EQ(221687u & 31, 23u);
    // The bitbase must be loaded before the first probe through getKpkDatabase.
    ensureBitbase();
    EXPECT_TRUE(getKpkDatabase().testBit(221687u));
    // The colour mirror, a black pawn on e7 with black to move, lands on the same index, so one
    // table serves both colours.
    ASSERT_TRUE(setUp("4k3/4p3/8/8/8/8/8/4K3 b - - 0 1"));
    EXPECT_EQ(KpkDatabase::index(getBoard()), 221687u);
    // Square numbers run from a8 = 0 to h1 = 63, so 51 is d2, the file mirror of the e2 pawn
    // above.
    EXPECT_EQ(kpkPawnIndex(51), 27);  // d2
}

TEST(Bitbase, SquareSetUpIsAWholePosition) {
    // Builds the position square by square: 60 is e1, 4 is e8 and 52 is e2. Set-up from squares
    // must still give a full board with no castling rights, one history entry and holding
    // invariants.
    SquareArray squares;
    squares.clear();
    squares.set(60, WHITE, KING);
    squares.set(4, BLACK, KING);
    squares.set(52, WHITE, PAWN);
    Board& board = getBoard();
    setupFromSquares(board, BLACK, squares);
    EXPECT_EQ(board.sideToMove, BLACK);
    EXPECT_EQ(board.castlingRights, 0);
    EXPECT_EQ(board.historyLength, 1);
    EXPECT_EQ(board.pieceCounters.whiteTotal, 2);
    EXPECT_TRUE(board.checkInvariants());
}

TEST(Bitbase, ProbesOfTheGeneratedBitbase) {
    ensureBitbase();
    // Each flag is true when the bitbase marks the position won for the side with the pawn; the
    // e-pawn pair shows the same placement can change result with the side to move.
    struct Case { const char* fen; bool won; } cases[] = {
        {"3k4/8/3K4/3P4/8/8/8/8 w - - 0 1", true},
        {"3k4/8/3K4/3P4/8/8/8/8 b - - 0 1", true},
        {"k7/8/K7/P7/8/8/8/8 w - - 0 1", false},
        {"1k6/8/1K6/1P6/8/8/8/8 w - - 0 1", true},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", true},
        {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", false},
        {"8/2kPK3/8/8/8/8/8/8 w - - 0 1", true},  // c7 beside d8, but e7 guards it
        {"8/8/8/3k4/4P3/8/8/K7 b - - 0 1", false},  // the king takes the pawn
    };
    const KpkDatabase& database = getKpkDatabase();
    for (const Case& c : cases) {
        // A failed set-up stops the loop before a stale board is probed; the FEN is streamed into
        // each message to name the failing case.
        ASSERT_TRUE(setUp(c.fen)) << c.fen;
        EXPECT_EQ(database.testBit(KpkDatabase::index(getBoard())), c.won) << c.fen;
    }
}

// Every king-and-pawn position answers the same as its colour mirror and its
// file mirror, with either side to move.
TEST(Bitbase, MirroredPositionsShareTheirIndex) {
    Board& board = getBoard();
    SquareArray squares;
    // Pawn squares 8 to 55 leave out ranks 8 and 1. Every pair of distinct king squares is tried,
    // including kings that touch or a king left in check, and the index must agree for all of
    // them.
    for (int pawn = 8; pawn < 56; ++pawn) {
        for (int strong = 0; strong < 64; ++strong) {
            for (int lone = 0; lone < 64; ++lone) {
                if (strong == pawn || lone == pawn || strong == lone) continue;
                for (int side : {WHITE, BLACK}) {
                    squares.clear();
                    squares.set(strong, WHITE, KING);
                    squares.set(lone, BLACK, KING);
                    squares.set(pawn, WHITE, PAWN);
                    setupFromSquares(board, side, squares);
                    const u32 index = KpkDatabase::index(board);

                    squares.clear();
                    squares.set(flipSquare(strong), BLACK, KING);
                    squares.set(flipSquare(lone), WHITE, KING);
                    squares.set(flipSquare(pawn), BLACK, PAWN);
                    // Colours swapped and every square flipped; side ^ 3 selects the other side to
                    // move, so the mover changes colour along with the men.
                    setupFromSquares(board, side ^ 3, squares);
                    ASSERT_EQ(KpkDatabase::index(board), index) << pawn << " " << strong << " " << lone;

                    squares.clear();
                    // Files reflected left to right, with the same colours and side to move.
                    squares.set(mirrorFile(strong), WHITE, KING);
                    squares.set(mirrorFile(lone), BLACK, KING);
                    squares.set(mirrorFile(pawn), WHITE, PAWN);
                    setupFromSquares(board, side, squares);
                    ASSERT_EQ(KpkDatabase::index(board), index) << pawn << " " << strong << " " << lone;
                }
            }
        }
    }
}

// A full generation: the statistics, the file, and the game position put back.
TEST(Bitbase, GenerationPrintsItsStatisticsAndRestoresThePosition) {
    Board& board = getBoard();
    ASSERT_TRUE(setUp("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"));
    // Plays the fourth generated move of this middlegame position and regenerates, so the board
    // carries a played move and a move list that generation must leave intact.
    board.generateMoves(0, true);
    const Move played = board.plyLists[0].moves[3];
    board.makeMove(played);
    ASSERT_TRUE(board.isPositionLegal());
    board.generateMoves(0, true);

    // A snapshot of everything the board holds, so the test can show that generate hands back the
    // game position exactly.
    SquareArray before;
    board.fillSquareArray(before);
    const int side = board.sideToMove, ep = board.epSquare, castling = board.castlingRights;
    const u32 key = board.hashKey, lock = board.hashLock, pawnKey = board.pawnKey;
    const int length = board.historyLength, listCount = board.plyLists[0].count;
    const PieceCounters counters = board.pieceCounters;

    const std::string path = "kedb-generated.kpk";
    std::string output;
    {
        QuietStdout quiet;
        getKpkDatabase().generate(path);
        output = quiet.text();
    }

    std::istringstream lines(output);
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line)) all.push_back(line);
    int phases = 0;
    std::string lastWon;
    for (const std::string& l : all) {
        // rfind starting at 0 can only match at the beginning, so this is a prefix test; the
        // phase-0 line has a different prefix and is not counted.
        if (l.rfind("Phase = ", 0) == 0) ++phases;
        if (l.rfind("Won Positions = ", 0) == 0) lastWon = l;
    }
    ASSERT_GE(all.size(), 7u);
    EXPECT_EQ(all[0], "Legal Positions: 165676");
    EXPECT_EQ(all[1], "Won Positions after Phase 0 = 12750");
    EXPECT_EQ(all[2], "Phase = 1 ... Black To Move");
    EXPECT_EQ(phases, 38);
    EXPECT_EQ(lastWon, "Won Positions = 111282");
    const std::string tail[] = {
        "Phase = 37 ... Black To Move", "Won Positions = 111282", "Phase = 38 ... White To Move",
        "WTM -- Legal Positions = 163328", "WTM -- Draws           = 38368",
        "BTM -- Legal Positions = 168024", "BTM -- Draws           = 70420",
        "Writing data ... OK", ""};
    // The nine tail entries must be the last lines printed; the empty final entry means the output
    // ends in a blank line, since getline yields an empty string between the last two newlines.
    const std::size_t first = all.size() - std::size(tail);
    for (std::size_t i = 0; i < std::size(tail); ++i) EXPECT_EQ(all[first + i], tail[i]);

    const std::vector<unsigned char> bytes = readBytes(path);
    // Generation reproduces the built file byte for byte.
    EXPECT_EQ(bytes, readBytes(KPK_FILE_NAME));
    EXPECT_EQ(fingerprint(bytes), BITBASE_FINGERPRINT);
    std::remove(path.c_str());

    SquareArray after;
    board.fillSquareArray(after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(board.sideToMove, side);
    EXPECT_EQ(board.epSquare, ep);
    EXPECT_EQ(board.castlingRights, castling);
    EXPECT_EQ(board.hashKey, key);
    EXPECT_EQ(board.hashLock, lock);
    EXPECT_EQ(board.pawnKey, pawnKey);
    EXPECT_EQ(board.historyLength, length);
    EXPECT_EQ(board.plyLists[0].count, listCount);
    EXPECT_EQ(std::memcmp(&board.pieceCounters, &counters, sizeof counters), 0);
    EXPECT_TRUE(board.checkInvariants());
    // The game goes on: the move made before can still be taken back.
    board.unmakeMove();
    EXPECT_TRUE(board.checkInvariants());
    EXPECT_EQ(board.sideToMove, WHITE);
    // The played move was white's, so taking it back gives white the move and one history entry
    // fewer.
    EXPECT_EQ(board.historyLength, length - 1);
}

TEST(Bitbase, ReadStopsAtTheWordsTheBitbaseHolds) {
    // A longer file fills exactly the 8192 words; the guard words stay untouched.
    std::vector<unsigned char> big(KPK_FILE_BYTES + 1000, 0xAB);
    // The long file is 0xAB throughout except a first byte of 1, so word 0 shows the byte order:
    // 0xABABAB01 means the first byte is the lowest.
    big[0] = 1;
    writeBytes("kpk-long.bin", big);
    std::vector<u32> words(KPK_WORDS + 2, 0);
    {
        QuietStdout quiet;
        readWordFile("kpk-long.bin", words.data());
    }
    EXPECT_EQ(words[0], 0xABABAB01u);
    EXPECT_EQ(words[KPK_WORDS - 1], 0xABABABABu);
    EXPECT_EQ(words[KPK_WORDS], 0u);
    EXPECT_EQ(words[KPK_WORDS + 1], 0u);

    // A short file fills whole words only; the trailing partial word is ignored.
    writeBytes("kpk-short.bin", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // Ten bytes give two whole words; the all-ones fill shows that word 2 is never written.
    std::vector<u32> few(4, 0xFFFFFFFFu);
    std::string printed;
    {
        QuietStdout quiet;
        readWordFile("kpk-short.bin", few.data());
        printed = quiet.text();
    }
    // Bytes 1 to 4 become 0x04030201, little-endian as in the long file.
    EXPECT_EQ(few[0], 0x04030201u);
    EXPECT_EQ(few[1], 0x08070605u);
    EXPECT_EQ(few[2], 0xFFFFFFFFu);
    EXPECT_EQ(printed, "Loading kpk-short.bin ... OK\n\n");
    std::remove("kpk-long.bin");
    std::remove("kpk-short.bin");
}

TEST(Bitbase, MissingFileEndsTheProgram) {
    std::vector<u32> words(KPK_WORDS, 0);
    // EXPECT_EXIT runs the block in a child process; the reader must end it with exit code 1, and
    // the empty pattern accepts whatever it prints to standard error.
    EXPECT_EXIT(
        {
            QuietStdout quiet;
            readWordFile("no-such-kedb.kpk", words.data());
        },
        testing::ExitedWithCode(1), "");
}

TEST(Bitbase, WriteIsLittleEndianAndNeverLeavesAShortFile) {
    std::vector<u32> words(KPK_WORDS, 0);
    // The first word must come out as bytes 1, 2, 3, 4, and the high bit of the last word as 0x80
    // in the final byte.
    words[0] = 0x04030201u;
    words[KPK_WORDS - 1] = 0x80000000u;
    const std::string path = "kpk-write.bin";
    {
        QuietStdout quiet;
        ASSERT_TRUE(getKpkDatabase().write(path, words.data()));
    }
    std::vector<unsigned char> bytes = readBytes(path);
    ASSERT_EQ(std::int64_t(bytes.size()), KPK_FILE_BYTES);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[3], 4);
    EXPECT_EQ(bytes[KPK_FILE_BYTES - 1], 0x80);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    // When the file cannot be written, the old one stays whole and nothing is left behind.
    std::filesystem::create_directory(path + ".tmp");
    // With a directory at the temporary's name the temporary cannot be opened, so write must fail
    // and print the message naming the target. The first word is changed so that any stray write
    // would show in the unchanged-file check.
    words[0] = 0;
    std::string printed;
    {
        QuietStdout quiet;
        EXPECT_FALSE(getKpkDatabase().write(path, words.data()));
        printed = quiet.text();
    }
    EXPECT_EQ(printed, "Writing data ... \nERROR in kedb\nCouldn't open " + path + "\n");
    EXPECT_EQ(readBytes(path), bytes);
    std::filesystem::remove(path + ".tmp");

    // A target that cannot be replaced (a directory) fails without leaving the temporary.
    std::filesystem::create_directory("kpk-dir");
    {
        QuietStdout quiet;
        // Here the target itself is a directory and cannot be replaced; write must fail and still
        // remove its temporary.
        EXPECT_FALSE(getKpkDatabase().write("kpk-dir", words.data()));
    }
    EXPECT_FALSE(std::filesystem::exists("kpk-dir.tmp"));
    std::filesystem::remove("kpk-dir");
    std::remove(path.c_str());
}

// create_kedb's writer follows the book writer's rules: a link standing at
// the temporary's name is removed, never written through, and a bitbase kept
// behind a link stays behind it.
TEST(Bitbase, WriteNeverFollowsALinkAtTheTemporaryAndKeepsALinkedBitbase) {
    namespace fs = std::filesystem;
    // Works in an absolute directory, cleared first in case an interrupted run left links behind;
    // link targets are relative to the link's own directory, so ../user.txt from kept points back
    // to the same file.
    const fs::path dir = fs::absolute("kpk_links");
    fs::remove_all(dir);
    fs::create_directories(dir / "kept");
    std::vector<u32> words(KPK_WORDS, 0x01020304u);
    const std::vector<unsigned char> userFile = {'m', 'i', 'n', 'e'};
    writeBytes((dir / "user.txt").string(), userFile);
    // Each case lists the symbolic links to create before writing and the file that should then
    // hold the bitbase. In the last case the temporary beside the linked target is itself a link,
    // so the temporary must be placed next to the resolved file and still not written through.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link -> what it says
        const char* written;  // the file that holds the bitbase afterwards
    } cases[] = {
        {"link at the temporary", {{"kedb.kpk.tmp", "user.txt"}}, "kedb.kpk"},
        {"bitbase behind a link", {{"kedb.kpk", "kept/kedb.kpk"}}, "kept/kedb.kpk"},
        {"both", {{"kedb.kpk", "kept/kedb.kpk"}, {"kept/kedb.kpk.tmp", "../user.txt"}}, "kept/kedb.kpk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both possible targets are removed each round; fs::remove deletes a link itself, not what
        // it points to.
        fs::remove(dir / "kedb.kpk");
        fs::remove(dir / "kept/kedb.kpk");
        for (const auto& [link, to] : c.links) fs::create_symlink(to, dir / link);
        {
            QuietStdout quiet;
            ASSERT_TRUE(getKpkDatabase().write((dir / "kedb.kpk").string(), words.data())) << quiet.text();
        }
        // user.txt keeps its four bytes, so no write went through a link.
        EXPECT_EQ(readBytes((dir / "user.txt").string()), userFile);
        EXPECT_EQ(std::int64_t(readBytes((dir / c.written).string()).size()), KPK_FILE_BYTES);
        const bool linked = std::string(c.written) != "kedb.kpk";
        // kedb.kpk stays a link exactly when the bitbase lives behind it.
        EXPECT_EQ(fs::is_symlink(fs::symlink_status(dir / "kedb.kpk")), linked);
        // symlink_status makes a dangling link count as existing, so a link left at either
        // temporary name fails here.
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "kedb.kpk.tmp")));
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "kept/kedb.kpk.tmp")));
    }
    fs::remove_all(dir);
}
