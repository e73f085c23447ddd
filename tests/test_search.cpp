#include <gtest/gtest.h>

#include <fstream>
#include <iomanip>

#include <unistd.h>

#include "base/line_reader.h"
#include "position/notation.h"
#include "search_fixture.h"

using namespace search_fixture;

namespace {

std::vector<std::string> wacLines(int count) {
    std::ifstream in(std::string(TAVI_DATA_DIR) + "/wac.epd");
    std::vector<std::string> lines;
    std::string line;
    while (int(lines.size()) < count && std::getline(in, line))
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// The searched line of row 0 in SAN, walked on the board and taken back.
std::string pvText(SearchFixture& f) {
    Search& s = *f.search;
    std::string text;
    int made = 0;
    for (int j = 0; j < s.pvLength[0]; ++j) {
        f.board.generateMoves(0, true);
        if (!text.empty()) text += " ";
        text += s.pv[0][j].move.toSan(f.board);
        f.board.makeMove(s.pv[0][j].move);
        ++made;
    }
    for (; made > 0; --made) f.board.unmakeMove();
    return text;
}

bool isLegalHere(Board& b, Move m) {
    b.generateMoves(0, true);
    const Move found = b.plyLists[0].findMove(m.from(), m.to(), m.promotionPiece());
    if (found.isNull() || !found.sameWord(m)) return false;
    b.makeMove(m);
    const bool legal = b.isPositionLegal();
    b.unmakeMove();
    return legal;
}

}  // namespace

// Mates found at a fixed depth score 100000 minus the mating ply, and the
// line shows the mate.
TEST(Search, FindsMatesWithScoreAndLine) {
    struct Case {
        const char* fen;
        int depth;
        int score;
        const char* line;
    };
    const Case cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 6, 99999, "Ra8#"},
        {"2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - -", 6, 99997, "Qg6 fxg6 Nxg6#"},
        {"k4r2/1R4pb/1pQp1n1p/3P4/5p1P/3P2P1/r1q1R2K/8 w - -", 6, 99995, "Rxb6+ Qxc6 Rxa2+ Qa4 Rxa4#"},
    };
    for (const Case& c : cases) {
        SearchFixture f;
        ASSERT_TRUE(f.setup(c.fen)) << c.fen;
        const SearchRun run = f.think(c.depth);
        EXPECT_EQ(run.score, c.score) << c.fen;
        EXPECT_EQ(pvText(f), c.line) << c.fen;
    }
}

// With extensions a mate in one scores 99999 at the first iteration already;
// the search stops after the second, whose depth exceeds the mate distance.
TEST(Search, MateInOneStopsAfterSecondIteration) {
    SearchFixture f;
    ASSERT_TRUE(f.setup("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"));
    const SearchRun run = f.think(500);
    EXPECT_EQ(run.score, 99999);
    EXPECT_EQ(run.depth, 2);
    EXPECT_EQ(run.best.toCoordinates(), "a1a8");
}

TEST(Search, NoMoveWhenMatedOrStalemated) {
    struct Case {
        const char* fen;
        int score;
    };
    const Case cases[] = {
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", -100000},  // mated
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 0},  // stalemate
    };
    for (const Case& c : cases) {
        SearchFixture f;
        ASSERT_TRUE(f.setup(c.fen));
        // A move left over from an earlier search must not survive.
        f.search->pv[0][0].move = Move::make(sq::E2, sq::E4, PAWN, 0, MOVE_PAWN | MOVE_DOUBLE_PUSH);
        const SearchRun run = f.think(4);
        EXPECT_EQ(run.score, c.score) << c.fen;
        EXPECT_TRUE(run.best.isNull()) << c.fen;
        EXPECT_EQ(run.depth, 5) << c.fen;
        EXPECT_EQ(f.search->nodes, 0u);
        EXPECT_FALSE(f.search->ponderMoveValid);
    }
    // The root search itself tells mate from stalemate.
    SearchFixture f;
    ASSERT_TRUE(f.setup("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1"));
    EXPECT_EQ(f.search->rootSearch(-100000, 100000, 1, nullptr, nullptr, true, 0), -100000);
    ASSERT_TRUE(f.setup("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"));
    EXPECT_EQ(f.search->rootSearch(-100000, 100000, 1, nullptr, nullptr, true, 0), 0);
}

// A search stopped before any root move finished returns a legal move, not
// the move of the previous search.
TEST(Search, StoppedAtOnceReturnsLegalMove) {
    SearchFixture f;
    ASSERT_TRUE(f.setup("2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - -"));
    f.search->pv[0][0].move = Move::make(sq::E7, sq::E5, PAWN, 0, MOVE_PAWN | MOVE_DOUBLE_PUSH);
    f.search->nodeCheckMask = 1;  // a check every second node
    fakeInput = true;
    const SearchRun run = f.think(10, 60000);
    EXPECT_TRUE(f.search->stop);
    EXPECT_EQ(run.score, 0);
    EXPECT_EQ(run.depth, 1);
    ASSERT_FALSE(run.best.isNull());
    EXPECT_TRUE(isLegalHere(f.board, run.best)) << run.best.toCoordinates();
    EXPECT_TRUE(f.board.checkInvariants());
}

// The clock seam: a spent budget ends the search at the first clock reading,
// 2^10 nodes in, although the first time check would come at 2^14.
TEST(Search, TimeUpStopsAtFirstClockReading) {
    SearchFixture f;
    ASSERT_TRUE(f.setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
    const std::uint64_t before = f.board.hashKey;
    fakeNow = 0;
    f.search->setClock([] { return fakeNow++; });
    const SearchRun run = f.think(50, 0);
    EXPECT_TRUE(f.search->stop);
    EXPECT_EQ(f.search->nodes + f.search->qNodes, 0x400u);
    EXPECT_EQ(f.search->timeChecks, 0u);
    EXPECT_EQ(f.search->nodeCheckMask, 0x3fffu);
    EXPECT_LT(run.depth, 50);
    EXPECT_TRUE(isLegalHere(f.board, run.best));
    // The search unwinds every move it made.
    EXPECT_EQ(f.board.hashKey, before);
    EXPECT_EQ(f.board.historyLength, 0);
}

namespace {

// A clock that runs with the work done: one millisecond per 64 nodes; and
// input that arrives once the search has reached a node count.
const Search* workingSearch = nullptr;
std::uint64_t inputArrivesAt = 0;
std::uint64_t workDone() { return workingSearch->nodes + workingSearch->qNodes; }
std::int64_t workClock() { return std::int64_t(workDone() / 64); }
bool inputAfterWork() { return inputArrivesAt != 0 && workDone() >= inputArrivesAt; }

}  // namespace

// With the time checks as far apart as they grow (2^18 nodes, here 4 s of
// work), a budget that runs out and a line that arrives both end the search
// at one of the next clock readings, 2^10 nodes apart (a node count that no
// node entry sees passes a reading by).
TEST(Search, StopsWithinAClockReadingWhateverTheCheckInterval) {
    const struct {
        const char* what;
        std::int64_t budget;
        std::uint64_t inputAt;
        std::uint64_t due;  // the first node count at which the search must stop
    } cases[] = {
        {"budget of 6 s", 6000, 0, 6001 * 64},
        {"input during a ponder search", OPEN_ENDED_SEARCH_MS, 300000, 300000},
    };
    for (const auto& c : cases) {
        SearchFixture f;
        ASSERT_TRUE(f.setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
        workingSearch = f.search.get();
        inputArrivesAt = c.inputAt;
        f.search->setClock(&workClock);
        f.search->setInputPoll(&inputAfterWork);
        f.search->nodeCheckMask = NODE_CHECK_MASK_MAX;
        f.think(50, c.budget);
        EXPECT_TRUE(f.search->stop) << c.what;
        EXPECT_GE(workDone(), c.due) << c.what;
        EXPECT_LE(workDone(), c.due + 2 * 0x400) << c.what;
        EXPECT_GE(f.search->nodeCheckMask, 0x1ffffu) << c.what;
    }
}

// A ponder search makes the hint move first, searches the position after it
// and takes it back; the hint survives.
TEST(Search, PonderSearchesAfterHintAndRestores) {
    SearchFixture f;
    ASSERT_TRUE(f.setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
    const Move e4 = Move::make(sq::E2, sq::E4, PAWN, 0, MOVE_PAWN | MOVE_DOUBLE_PUSH);
    f.search->ponderMove = e4;
    f.search->ponderMoveValid = true;
    const u32 key = f.board.hashKey;
    const SearchRun run = f.think(3, 36000000, nullptr, false, true);
    EXPECT_EQ(f.notes.str(), "Pondering on e2e4\n");
    EXPECT_EQ(f.board.hashKey, key);
    EXPECT_EQ(f.board.sideToMove, WHITE);
    EXPECT_TRUE(f.search->ponderMove.sameWord(e4));
    // The searched position was black's: its best move is black's.
    EXPECT_TRUE(run.best.from() < 16) << run.best.toCoordinates();
    // Nothing but thinking lines: no statistics after a ponder search.
    EXPECT_EQ(f.console.str().find("Nodes ..."), std::string::npos);

    f.search->ponderMoveValid = false;
    f.think(1, 36000000, nullptr, false, true);
    EXPECT_EQ(f.notes.str(), "Pondering on e2e4\nPondering (no move!)\n");
}

// The hint is the second move of the line when it is legal after the first.
TEST(Search, HintFollowsTheBestMove) {
    SearchFixture f;
    ASSERT_TRUE(f.setup("2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - -"));
    f.think(6);
    EXPECT_TRUE(f.search->ponderMoveValid);
    EXPECT_EQ(f.search->hintMove().toCoordinates(), "f7g6");
}

// Solve time: the time at which the first PV move became a solution and
// stayed one; -1 when it never was.
TEST(Search, SolveTimeFollowsExpectedMoves) {
    SearchFixture f;
    const std::string fen = "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - -";
    ASSERT_TRUE(f.setup(fen));
    const Move qg6 = Move::make(sq::G3, sq::G6, QUEEN);
    const std::vector<Move> expected = {qg6};
    fakeNow = 1000;
    const SearchRun solved = f.think(6, 1000000, &expected, true);
    EXPECT_EQ(solved.solveTime, 0);
    ASSERT_TRUE(f.setup(fen));
    const SearchRun avoided = f.think(6, 1000000, &expected, false);
    EXPECT_EQ(avoided.solveTime, -1);
}

// Fixed-depth searches from cleared tables are reproducible to the node, on
// every build. A change that moves these numbers must be deliberate.
TEST(Search, NodeCountsOfFirstTwentyWacPositionsAtDepthSix) {
    struct Expected {
        std::uint64_t nodes, qNodes;
        const char* move;
        int score;
    };
    const Expected expected[20] = {
        {22903, 23136, "g3g6", 99997}, {3440, 3713, "c4c3", 157},    {10365, 13376, "e3g3", 133},
        {712, 795, "h6h7", 99997},     {714, 844, "c6c4", 99997},    {1622, 1111, "b6b7", 525},
        {4373, 4916, "g4e3", 451},     {7861, 8082, "e7f7", 742},    {15416, 12997, "d6h2", 99991},
        {10605, 12550, "h4h7", 370},   {7150, 10221, "f3c6", 547},   {336, 392, "g4f3", 99997},
        {6764, 8869, "f1f8", 120},     {29599, 26914, "h3h7", 99993}, {5050, 4450, "b8b7", 498},
        {7001, 7495, "e2c3", 386},     {17044, 22616, "c4e5", 233},  {3613, 3316, "g1f1", 161},
        {37238, 42767, "c5c6", 166},   {6252, 7211, "d7b5", 832},
    };
    const std::vector<std::string> lines = wacLines(20);
    ASSERT_EQ(lines.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        SearchFixture f;
        ASSERT_TRUE(f.setup(SearchFixture::epdPosition(lines[i])));
        const SearchRun run = f.think(6);
        EXPECT_EQ(f.search->nodes, expected[i].nodes) << lines[i];
        EXPECT_EQ(f.search->qNodes, expected[i].qNodes) << lines[i];
        EXPECT_EQ(run.best.toCoordinates(), expected[i].move) << lines[i];
        EXPECT_EQ(run.score, expected[i].score) << lines[i];
    }
}

// The benchmark's node signature: the node total of the first 50 WAC positions
// searched to depth 8, each from cleared tables. Deeper than the counts above,
// it sees move-order slips that only a longer tree reaches.
TEST(Search, NodeSignatureOfFiftyWacPositionsAtDepthEight) {
    const std::vector<std::string> lines = wacLines(50);
    ASSERT_EQ(lines.size(), 50u);
    std::uint64_t total = 0;
    for (const std::string& line : lines) {
        SearchFixture f;
        ASSERT_TRUE(f.setup(SearchFixture::epdPosition(line)));
        f.think(8);
        total += f.search->nodes + f.search->qNodes;
    }
    EXPECT_EQ(total, 6265134u);
}

// Near the end of the game record the search evaluates instead of moving on,
// and nothing is written past the record.
TEST(Search, NearlyFullGameRecordIsNeverOverrun) {
    SearchFixture f;
    ASSERT_TRUE(f.setup("r3r2k/2R3pp/pp1q1p2/8/3P3R/7P/PP3PP1/3Q2K1 w - -"));
    Board& b = f.board;
    for (int length : {505, 510, 511}) {
        b.historyLength = length;
        b.setupHistoryLength = length;
        b.keyHistory[0] = 0x1234;
        b.keyHistory[1] = 0x5678;
        const SearchRun run = f.think(8);
        EXPECT_EQ(b.historyLength, length);
        EXPECT_EQ(b.setupHistoryLength, length);
        EXPECT_EQ(b.keyHistory[0], 0x1234u);
        EXPECT_EQ(b.keyHistory[1], 0x5678u);
        EXPECT_TRUE(b.checkInvariants());
        EXPECT_FALSE(run.best.isNull()) << length;
    }
    b.historyLength = b.setupHistoryLength = 0;
}

// The default input poll: a line waiting on standard input ends the search at
// the first clock reading and stays there for the command loop to read.
TEST(Search, WaitingInputOnStandardInputStopsTheSearch) {
    SearchFixture f;
    ASSERT_TRUE(f.setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
    f.search->setInputPoll(static_cast<bool (*)()>(&inputWaiting));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const int savedInput = dup(0);
    ASSERT_GE(savedInput, 0);
    ASSERT_EQ(dup2(fds[0], 0), 0);
    ASSERT_EQ(write(fds[1], "new\n", 4), 4);
    f.search->nodeCheckMask = 0x7fff;
    const SearchRun run = f.think(50, 36000000);
    char text[8] = {};
    const ssize_t got = read(0, text, sizeof text);
    dup2(savedInput, 0);
    close(savedInput);
    close(fds[0]);
    close(fds[1]);
    EXPECT_TRUE(f.search->stop);
    EXPECT_EQ(f.search->nodes + f.search->qNodes, 0x400u);
    EXPECT_EQ(f.search->timeChecks, 0u);
    EXPECT_EQ(std::string(text, got > 0 ? size_t(got) : 0), "new\n");
    EXPECT_FALSE(run.best.isNull());
}

namespace {

struct NodeRun {
    int score;
    std::uint64_t nodes, qNodes;
    HashEntry stored;  // the table entry of the node's position afterwards
};

// The table entry of the board's position, probed as deep as any store.
HashEntry tableEntry(Board& b) {
    HashEntry query;
    query.setRootState(b.hashLock, 0, b.sideToMove, b.castlingRights, b.epSquare);
    if (!b.hash->probe(query, b.hashKey)) query.state = 0;
    return query;
}

// One node searched straight from a fresh set-up. The search is readied by a
// think of depth 0 (evaluator, recognizers, cleared killers and history) and
// placed deep in an iteration, so that no extension is halved.
NodeRun searchNode(SearchFixture& f, const std::string& fen, int alpha, int beta, int depth, int ply) {
    EXPECT_TRUE(f.setup(fen)) << fen;
    f.think(0);
    f.search->iterationDepth = 50;
    const bool inCheck = f.board.inCheck(f.board.sideToMove);
    const int score = f.search->search(alpha, beta, depth, ply, false, inCheck);
    return {score, f.search->nodes, f.search->qNodes, tableEntry(f.board)};
}

// Fullmove 10 gives the node a record below it, as a node inside a search has.
const char* const KBK = "4k3/8/8/8/8/8/8/2B1K3 w - - 0 10";          // exact 0
const char* const KPK_WON = "8/8/4P3/8/8/8/8/k3K3 w - - 0 10";       // at least 830
const char* const KPK_DEFENDED = "8/8/4P3/8/8/8/8/k3K3 b - - 0 10";  // at most -830
const char* const KBKP_PAWN_TO_MOVE = "4k3/8/8/2b5/8/8/4P3/4K3 w - - 0 10";  // at least 0

}  // namespace

// A recognized endgame answers in the node without a move searched: an exact
// answer always, a bound when it lies beyond the window.
TEST(SearchNode, RecognizerAnswerEndsTheNode) {
    const struct {
        const char* what;
        const char* fen;
        int alpha, beta, score;
    } cases[] = {
        {"exact inside the window", KBK, -100000, 100000, 0},
        {"exact outside the window", KBK, 50, 100, 0},
        {"lower bound at beta", KPK_WON, 0, 830, 830},
        {"lower bound above beta", KPK_WON, -500, 200, 830},
        {"upper bound at alpha", KPK_DEFENDED, -830, 100000, -830},
        {"upper bound below alpha", KPK_DEFENDED, -200, 500, -830},
    };
    for (const auto& c : cases) {
        SearchFixture f;
        const NodeRun run = searchNode(f, c.fen, c.alpha, c.beta, 4 * ONE_PLY, 2);
        EXPECT_EQ(run.score, c.score) << c.what;
        EXPECT_EQ(run.nodes + run.qNodes, 0u) << c.what;
    }
}

// A bound inside the window narrows it: the node then searches exactly as if
// it had been given the narrowed window.
TEST(SearchNode, RecognizerBoundInsideTheWindowNarrowsIt) {
    const struct {
        const char* what;
        const char* fen;
        int depth, alpha, beta, narrowAlpha, narrowBeta;
    } cases[] = {
        // No move does better than the bound, so the raised alpha makes the
        // node fail low: an upper bound without a move goes to the table.
        {"lower bound raises alpha", KBKP_PAWN_TO_MOVE, 2 * ONE_PLY, -100000, 100000, 0, 100000},
        {"upper bound lowers beta", KPK_DEFENDED, 5 * ONE_PLY, -100000, 100000, -100000, -830},
    };
    for (const auto& c : cases) {
        SearchFixture wide, narrow;
        const NodeRun a = searchNode(wide, c.fen, c.alpha, c.beta, c.depth, 2);
        const NodeRun b = searchNode(narrow, c.fen, c.narrowAlpha, c.narrowBeta, c.depth, 2);
        EXPECT_GT(a.nodes, 0u) << c.what;
        EXPECT_EQ(a.score, b.score) << c.what;
        EXPECT_EQ(a.nodes, b.nodes) << c.what;
        EXPECT_EQ(a.qNodes, b.qNodes) << c.what;
        EXPECT_EQ(a.stored.bound(), b.stored.bound()) << c.what;
        EXPECT_EQ(a.stored.score, b.stored.score) << c.what;
        EXPECT_TRUE(a.stored.move.sameWord(b.stored.move)) << c.what;
    }
}

// The table is asked first: a deep entry answers with its own score, and even
// an entry too shallow to answer keeps the recognizer out of the node.
TEST(SearchNode, TableHitComesBeforeTheRecognizer) {
    SearchFixture deep;
    ASSERT_TRUE(deep.setup(KBK));
    storeEntry(deep.board, 8 * ONE_PLY, int(EXACT), 57, Move());
    deep.think(0);
    EXPECT_EQ(deep.search->search(-100000, 100000, 3 * ONE_PLY, 1, false, false), 57);
    EXPECT_EQ(deep.search->nodes + deep.search->qNodes, 0u);

    SearchFixture shallow;
    ASSERT_TRUE(shallow.setup(KBK));
    storeEntry(shallow.board, ONE_PLY, int(EXACT), 57, Move());
    shallow.think(0);
    EXPECT_EQ(shallow.search->search(-100000, 100000, 3 * ONE_PLY, 1, false, false), 0);
    EXPECT_GT(shallow.search->nodes, 0u);
}

// A mate score goes into the table counted from the node that found it and
// comes out counted from the root again, at whatever ply the position recurs.
TEST(SearchNode, MateScoresMoveThroughTheTableAtAnyPly) {
    const struct {
        const char* what;
        const char* fen;
        int depth, ply, score, stored, laterPly, later;
    } cases[] = {
        // Ra8 mates at ply 4: 100000 - 4; one ply from the node: 99999.
        {"mate in one", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 10", ONE_PLY, 3, 99996, 99999, 7, 99992},
        // Kg8 (forced) Ra8 mates black at ply 5; two plies from the node.
        {"mated in two plies", "7k/8/6K1/8/8/8/8/R7 b - - 0 10", 2 * ONE_PLY, 3, -99995, -99998, 6, -99992},
    };
    for (const auto& c : cases) {
        SearchFixture f;
        const NodeRun found = searchNode(f, c.fen, -100000, 100000, c.depth, c.ply);
        EXPECT_EQ(found.score, c.score) << c.what;
        EXPECT_EQ(found.stored.bound(), int(EXACT)) << c.what;
        EXPECT_EQ(found.stored.score, c.stored) << c.what;

        f.search->nodes = f.search->qNodes = 0;
        EXPECT_EQ(f.search->search(-100000, 100000, c.depth, c.laterPly, false, false), c.later) << c.what;
        EXPECT_EQ(f.search->nodes + f.search->qNodes, 0u) << c.what;
    }
}

// A search cut short before its first root move finished has a line of one
// move: the hint is the move the table holds for the position after it, when
// that move is legal there.
TEST(Search, HintFromTheTableWhenTheLineHasOneMove) {
    const std::string fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const Move e4 = Move::make(sq::E2, sq::E4, PAWN, 0, MOVE_PAWN | MOVE_DOUBLE_PUSH);
    const Move e5 = Move::make(sq::E7, sq::E5, PAWN, 0, MOVE_PAWN | MOVE_DOUBLE_PUSH);
    const Move d4 = Move::make(sq::D2, sq::D4, PAWN, 0, MOVE_PAWN | MOVE_DOUBLE_PUSH);
    const struct {
        Move stored;
        bool taken;
    } cases[] = {{e5, true}, {d4, false}};  // d2-d4 is no move for black
    for (const auto& c : cases) {
        SearchFixture f;
        ASSERT_TRUE(f.setup(fen));
        f.board.makeMove(e4);
        storeEntry(f.board, 3 * ONE_PLY, int(EXACT), 0, c.stored);
        f.board.unmakeMove();
        f.search->pv[0][0].move = e4;  // the previous search's move, searched first
        f.search->nodeCheckMask = 1;
        fakeInput = true;
        const SearchRun run = f.think(10, 60000);
        ASSERT_TRUE(f.search->stop);
        ASSERT_EQ(f.search->pvLength[0], 0) << "a root move finished";
        EXPECT_TRUE(run.best.sameWord(e4));
        EXPECT_EQ(f.search->ponderMoveValid, c.taken) << c.stored.toCoordinates();
        EXPECT_TRUE(f.search->ponderMove.sameWord(c.taken ? c.stored : Move())) << c.stored.toCoordinates();
    }
}

// The solve check runs after every new best root move, not only after the
// root search: a move found third and kept is solved from that moment, and a
// solution overtaken by another move inside the same search is unsolved again.
TEST(Search, SolveCheckFollowsEveryNewBestRootMove) {
    const std::vector<std::string> lines = wacLines(10);
    ASSERT_EQ(lines.size(), 10u);
    const struct {
        const char* what;
        int wacIndex;
        int from, to;
        const char* san;
        std::int64_t before, after;
    } cases[] = {
        // Depth 1 finds exf6 and Rg4 before Rxh7, which stays best.
        {"found third and kept", 9, sq::H4, sq::H7, "Rxh7", -1, 500},
        // Rb7 is the third new best, then Kxg5 overtakes it; an earlier
        // solve time does not survive that.
        {"found third and overtaken", 5, sq::B6, sq::B7, "Rb7", 100, -1},
    };
    for (const auto& c : cases) {
        SearchFixture f;
        ASSERT_TRUE(f.setup(SearchFixture::epdPosition(lines[c.wacIndex])));
        f.board.generateMoves(0, true);
        const Move solution = f.board.plyLists[0].findMove(c.from, c.to, 0);
        ASSERT_FALSE(solution.isNull()) << c.what;
        const std::vector<Move> expected = {solution};
        f.think(0);
        f.console.str("");
        fakeNow = 700;
        std::int64_t solveTime = c.before;
        f.search->rootSearch(-100000, 100000, 1, &expected, &solveTime, true, 200);
        const std::string text = f.console.str();
        // The solution was a new best move after at least two others.
        const auto at = text.find(std::string(" 1.") + c.san);
        ASSERT_NE(at, std::string::npos) << c.what << "\n" << text;
        EXPECT_GE(std::count(text.begin(), text.begin() + at, '\n'), 2) << c.what << "\n" << text;
        EXPECT_EQ(f.search->pv[0][0].move == solution, c.after != -1) << c.what;
        EXPECT_EQ(solveTime, c.after) << c.what;
    }
}
