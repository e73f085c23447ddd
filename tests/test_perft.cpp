#include <gtest/gtest.h>

#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>

#include "base/tee_stream.h"
#include "base/util.h"
#include "position_helpers.h"
#include "search/search.h"

namespace {

// Leaves per position, depth by depth while the published count stays within
// the budget. Emulated and sanitizer builds walk less.
#if defined(__SANITIZE_ADDRESS__) || defined(TAVI_CHECK_INVARIANTS)
constexpr std::uint64_t NODE_BUDGET = 40000;
#else
constexpr std::uint64_t NODE_BUDGET = sizeof(void*) == 4 ? 250000 : 3000000;
#endif

// The same count by other means: every node generates all pseudo-legal moves
// and tests each after make, also in check, where perft trusts the evasions.
std::uint64_t countByLegalityTest(Board& b, int depth, int ply) {
    if (depth == 0) return 1;
    b.generateMoves(ply, true);
    std::uint64_t leaves = 0;
    for (int i = 0; i < b.plyLists[ply].count; ++i) {
        b.makeMove(b.plyLists[ply].moves[i]);
        if (b.isPositionLegal()) leaves += countByLegalityTest(b, depth - 1, ply + 1);
        b.unmakeMove();
    }
    return leaves;
}

void checkPerftFile(const char* file) {
    auto search = std::make_unique<Search>(&getBoard());
    for (const testhelp::PerftCase& c : testhelp::readPerftFile(file)) {
        Board& b = testhelp::boardAt(c.fen);
        // The walk's unmakes write the position back from what they saved:
        // every field, those that no count depends on too.
        const testhelp::PositionFields before(b);
        bool walked = false;
        for (const auto& [depth, leaves] : c.counts) {
            if (leaves > NODE_BUDGET) break;
            search->nodes = 0;
            search->perftWalk(depth, 0);
            EXPECT_EQ(search->nodes, leaves) << c.fen << " depth " << depth;
            walked = true;
        }
        // Only a count beyond the budget is published: compare the shallow
        // walks with the independent count instead.
        for (int depth = 1; !walked && depth <= 3; ++depth) {
            search->nodes = 0;
            search->perftWalk(depth, 0);
            EXPECT_EQ(search->nodes, countByLegalityTest(b, depth, 0)) << c.fen << " depth " << depth;
        }
        EXPECT_EQ(b.historyLength, b.setupBase()) << c.fen;
        EXPECT_TRUE(testhelp::PositionFields(b) == before) << c.fen;
    }
}

// Captures what the console stream prints.
struct CapturedConsole {
    std::ostringstream text;
    std::streambuf* saved;
    CapturedConsole() : saved(std::cout.rdbuf(text.rdbuf())) {}
    ~CapturedConsole() { std::cout.rdbuf(saved); }
};

// Sets a stream to the format of a freshly built stream while alive, and
// gives the caller's format back afterwards.
class StreamFormat {
public:
    explicit StreamFormat(std::ostream& stream) : stream(stream), saved(nullptr) {
        saved.copyfmt(stream);
        stream.flags(std::ios_base::dec | std::ios_base::skipws);
        stream.precision(6);
    }
    ~StreamFormat() { stream.copyfmt(saved); }

private:
    std::ostream& stream;
    std::ios saved;
};

std::int64_t clockReadings[2];
int clockIndex = 0;
std::int64_t scriptedClock() { return clockReadings[clockIndex++ % 2]; }

}  // namespace

TEST(Perft, MatchesThePublishedCountsOfTheSuite) { checkPerftFile("perftsuite.epd"); }

TEST(Perft, MatchesThePublishedCountsOfTheExtraPositions) { checkPerftFile("perft-extra.epd"); }

// En passant takes a man off a second square: the pawn taken may be the one
// that shields the king, on a diagonal the capturing pawn does not stand on.
TEST(Perft, EnPassantThatUncoversTheKingIsNotCounted) {
    auto search = std::make_unique<Search>(&getBoard());
    const struct {
        const char* fen;
        std::uint64_t leaves;  // five king moves and the push
    } cases[] = {
        {"7k/5b2/8/3pP3/8/8/K7/8 w - d6 0 1", 6},  // d5 shields a2 from f7
        {"8/k7/8/8/3Pp3/8/5B2/7K b - d3 0 1", 6},  // d4 shields a7 from f2
    };
    for (const auto& c : cases) {
        Board& b = testhelp::boardAt(c.fen);
        search->nodes = 0;
        search->perftWalk(1, 0);
        EXPECT_EQ(search->nodes, c.leaves) << c.fen;
        search->nodes = 0;
        search->perftWalk(2, 0);
        EXPECT_EQ(search->nodes, countByLegalityTest(b, 2, 0)) << c.fen;
    }
}

TEST(Perft, PrintsItsBlockThroughTheConsoleStream) {
    auto search = std::make_unique<Search>(&getBoard());
    testhelp::boardAt("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    search->setClock(&scriptedClock);
    // The block uses the stream's format as the last writer left it; start
    // from the stream's initial format, whatever ran before in this process.
    StreamFormat initial(getTeeStream());
    clockReadings[0] = 5000;
    clockReadings[1] = 5250;
    clockIndex = 0;
    std::string printed;
    {
        CapturedConsole console;
        search->perft(3);
        printed = console.text.str();
    }
    EXPECT_EQ(printed,
              "PERFT ... DEPTH = 3\n\nNODES       = 8902\nTIME USED   = 0.25\n"
              "NODES/SEC   = 35608\n\n");

    // A walk inside one millisecond: the rate is floored, never inf or nan.
    clockReadings[1] = 5000;
    clockIndex = 0;
    {
        CapturedConsole console;
        search->perft(0);
        printed = console.text.str();
    }
    EXPECT_EQ(printed, "PERFT ... DEPTH = 0\n\nNODES       = 1\nTIME USED   = 0\nNODES/SEC   = 1000\n\n");
}

// A console search leaves fixed notation with no decimals, the EPD report two
// decimals: the block prints its fractions in whatever format is in force.
TEST(Perft, BlockFollowsTheFormatTheLastWriterLeft) {
    auto search = std::make_unique<Search>(&getBoard());
    testhelp::boardAt("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    search->setClock(&scriptedClock);
    StreamFormat restored(getTeeStream());
    struct Case {
        int precision;
        const char* time;
        const char* rate;
    } cases[] = {{0, "0", "35608"}, {2, "0.25", "35608.00"}};
    for (const Case& c : cases) {
        getTeeStream() << std::fixed << std::setprecision(c.precision);
        clockReadings[0] = 5000;
        clockReadings[1] = 5250;
        clockIndex = 0;
        CapturedConsole console;
        search->perft(3);
        EXPECT_EQ(console.text.str(), std::string("PERFT ... DEPTH = 3\n\nNODES       = 8902\nTIME USED   = ") +
                                          c.time + "\nNODES/SEC   = " + c.rate + "\n\n")
            << "precision " << c.precision;
    }
}

TEST(Perft, RefusesDepthsOutsideTheRecord) {
    auto search = std::make_unique<Search>(&getBoard());
    Board& b = testhelp::boardAt("4k3/8/8/8/8/8/8/4K2R w K - 0 200");
    const int length = b.historyLength;
    ASSERT_GT(length, 0);
    EXPECT_EQ(search->maxPerftDepth(), 512 - length);
    for (int depth : {-1, 513 - length, 100000}) {
        b.plyLists[0].count = 0;
        try {
            search->perft(depth);
            ADD_FAILURE() << "depth " << depth << " accepted";
        } catch (const BadCmdException& e) {
            EXPECT_EQ(e.code, 2);
            EXPECT_FALSE(e.message.empty());
        }
        EXPECT_EQ(b.plyLists[0].count, 15) << "ply list 0 regenerated";
        EXPECT_EQ(b.historyLength, length);
    }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(TAVI_CHECK_INVARIANTS)
TEST(Perft, StartPositionDepthFive) {
    auto search = std::make_unique<Search>(&getBoard());
    testhelp::boardAt("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    std::string printed;
    {
        CapturedConsole console;
        search->perft(5);
        printed = console.text.str();
    }
    EXPECT_NE(printed.find("\nNODES       = 4865609\n"), std::string::npos) << printed;
}
#endif
