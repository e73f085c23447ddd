#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "position/board.h"
#include "position_helpers.h"
#include "search/move_picker.h"

namespace {

Board& setUp(const std::string& fen) {
    Board& b = getBoard();
    std::string text = fen;
    EXPECT_TRUE(b.setupFEN(text)) << fen;
    return b;
}

// The generated move of the current position named by its coordinates.
Move moveOf(Board& b, const std::string& text) {
    b.generateMoves(0, true);
    const int from = (text[0] - 'a') + 8 * ('8' - text[1]);
    const int to = (text[2] - 'a') + 8 * ('8' - text[3]);
    int promotion = QUEEN;
    if (text.size() > 4) promotion = std::string("nbrq").find(text[4]) + 2;
    const Move m = b.plyLists[0].findMove(from, to, promotion);
    EXPECT_FALSE(m.isNull()) << text;
    return m;
}

std::vector<std::string> drain(MovePicker& picker) {
    std::vector<std::string> out;
    for (Move m = picker.nextMove(); !m.isNull(); m = picker.nextMove()) out.push_back(m.toCoordinates());
    return out;
}

// Nxd5 Bxd5 exd5 Rxd5 Qxd5 Kxd5: the balances 100, -225, 100, 0, 500, -450.
constexpr const char* EVEN_AFTER_FOUR = "3r4/5b2/2k5/3p4/4P3/2N5/8/3Q3K w - - 0 1";

}  // namespace

TEST(StaticExchange, ExamplesOfTheExchangeRules) {
    struct Case {
        const char* fen;
        const char* move;
        int value;
    };
    const Case cases[] = {
        // Pawn takes an undefended queen.
        {"4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", "e4d5", 950},
        // Queen takes a pawn defended by a pawn.
        {"4k3/2p5/3p4/8/8/8/8/3QK3 w - - 0 1", "d1d6", -850},
        // Rook takes a rook defended by the queen; the second rook behind joins.
        {"3q2k1/8/8/3r4/8/8/3R4/3RK3 w - - 0 1", "d2d5", 500},
        // King takes a defended knight.
        {"4k3/8/8/8/8/2b5/3n4/4K3 w - - 0 1", "e1d2", 325 - 10000},
        // Push promotion to a queen on an empty, unattacked square.
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8q", 850},
        // En passant carries no capture flag: the capturing pawn stays among
        // the attackers and takes back on the square once more.
        {"4k3/2p5/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 100},
        // A bishop behind the capturing pawn joins through it.
        {"4k3/8/2n5/3p4/4P3/5B2/8/4K3 w - - 0 1", "e4d5", 100},
        // Knight takes a pawn defended once, the rook behind takes back last:
        // black does better to recapture, white to go on.
        {"4k3/8/4p3/3p4/8/2N5/3R4/4K3 w - - 0 1", "c3d5", 100 - 325 + 100},
        // Rooks on both sides take turns; black's queen behind its rook joins
        // (the king behind the queen does not), and wins the last rook.
        {"3k4/3q4/3r4/8/3p4/8/3R4/3RK3 w - - 0 1", "d2d4", 100 - 500},
        // Six captures; white does best to stop after the fourth, at even.
        {EVEN_AFTER_FOUR, "c3d5", 0},
    };
    for (const Case& c : cases) {
        Board& b = setUp(c.fen);
        EXPECT_EQ(b.staticExchange(moveOf(b, c.move)), c.value) << c.fen << " " << c.move;
    }
}

// The bounded test stops as soon as one side's choice settles it; it must
// answer as the full exchange does, for every capture and promotion of the
// suite positions and the positions one move on, at bounds around the piece
// values and at the value itself.
TEST(StaticExchange, BoundedTestAgreesWithTheValue) {
    const int fixedBounds[] = {-10000, -951, -850, -500, -326, -225, -101, -1, 0, 1,
                               99,     100,  101,  225,  325,  326,  500,  850, 950, 10001};
    int compared = 0;
    auto compareAll = [&](Board& b, int ply) {
        b.generateMoves(ply, true);
        const PlyMoveList& list = b.plyLists[ply];
        for (int i = 0; i < list.count; ++i) {
            const Move m = list.moves[i];
            if (!m.isCapture() && !m.isPromotion() && !m.isEnPassant()) continue;
            const int value = b.staticExchange(m);
            std::vector<int> bounds(std::begin(fixedBounds), std::end(fixedBounds));
            bounds.insert(bounds.end(), {value - 1, value, value + 1});
            for (int bound : bounds) {
                ++compared;
                ASSERT_EQ(b.exchangeReaches(m, bound), value >= bound)
                    << m.toCoordinates() << " bound " << bound << " value " << value;
            }
        }
    };
    std::vector<std::string> fens = testhelp::perftFens();
    fens.push_back(EVEN_AFTER_FOUR);
    for (const std::string& fen : fens) {
        Board& b = testhelp::boardAt(fen);
        compareAll(b, 1);
        for (const Move& m : testhelp::legalMoves(b)) {
            b.makeMove(m);
            compareAll(b, 1);
            b.unmakeMove();
            if (HasFatalFailure()) {
                ADD_FAILURE() << fen << " after " << m.toCoordinates();
                return;
            }
        }
    }
    EXPECT_GT(compared, 100000);
}

// Hash move, winning and even captures best first, killer 1, killer 2, quiet
// moves by history, losing captures last; nothing twice.
TEST(MovePicker, StageOrderOutOfCheck) {
    Board& b = setUp("6k1/8/p7/1p1p4/4P3/2N5/8/3Q2K1 w - - 0 1");
    const int ply = 3;
    PlyMoveList& list = b.plyLists[ply];
    list.killer1 = moveOf(b, "d1h5");
    list.killer2 = moveOf(b, "g1f2");
    b.historyTable[sq::E5][sq::E4] = 50;
    b.historyTable[sq::E2][sq::C3] = 30;
    MovePicker picker(&b, ply, moveOf(b, "c3d5"), MovePicker::START);
    const std::vector<std::string> moves = drain(picker);
    const std::vector<std::string> head(moves.begin(), moves.begin() + 7);
    EXPECT_EQ(head, (std::vector<std::string>{"c3d5", "e4d5", "d1d5", "d1h5", "g1f2", "e4e5", "c3e2"}));
    EXPECT_EQ(moves.back(), "c3b5");
    b.generateMoves(0, true);
    EXPECT_EQ(int(moves.size()), b.plyLists[0].count);
    std::vector<std::string> sorted = moves;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
    b.historyTable[sq::E5][sq::E4] = b.historyTable[sq::E2][sq::C3] = 0;
}

// A table move equal to a killer, and a second killer equal to the first,
// are handed out once; a killer not pseudo-legal here is not handed out.
TEST(MovePicker, DuplicatesAndStaleKillersAreSkipped) {
    Board& b = setUp("6k1/8/p7/1p1p4/4P3/2N5/8/3Q2K1 w - - 0 1");
    const int ply = 4;
    PlyMoveList& list = b.plyLists[ply];
    const Move h5 = moveOf(b, "d1h5");
    list.killer1 = h5;
    list.killer2 = h5;
    MovePicker picker(&b, ply, h5, MovePicker::START);
    std::vector<std::string> moves = drain(picker);
    EXPECT_EQ(moves.front(), "d1h5");
    EXPECT_EQ(std::count(moves.begin(), moves.end(), "d1h5"), 1);

    list.killer1 = Move::make(sq::A2, sq::A4, PAWN, 0, MOVE_PAWN | MOVE_DOUBLE_PUSH);  // no pawn there
    list.killer2.clear();
    MovePicker second(&b, ply, Move(), MovePicker::START);
    moves = drain(second);
    EXPECT_EQ(std::count(moves.begin(), moves.end(), "a2a4"), 0);
    b.generateMoves(0, true);
    EXPECT_EQ(int(moves.size()), b.plyLists[0].count);
}

// In check: the evasions, the table move first whatever its exchange value,
// then winning captures, killers, the rest.
TEST(MovePicker, EvasionStageScoresAllAtOnce) {
    // The white king on g1 is checked by the rook on g4 (defended by the h5 pawn).
    Board& b = setUp("6k1/8/8/7p/6r1/8/5Q2/6K1 w - - 0 1");
    const int ply = 2;
    PlyMoveList& list = b.plyLists[ply];
    list.killer1 = moveOf(b, "g1h2");
    list.killer2.clear();
    MovePicker picker(&b, ply, moveOf(b, "g1f1"), MovePicker::EVASIONS);
    EXPECT_TRUE(picker.nextMove().isNull());  // the first call only generates
    const std::vector<std::string> moves = drain(picker);
    ASSERT_GE(moves.size(), 3u);
    EXPECT_EQ(moves[0], "g1f1");
    EXPECT_EQ(moves[1], "g1h2");
}

TEST(MovePicker, CaptureGenerationOrderForBlack) {
    // Black queen d5 and rook a5 both take the b5 pawn; the knight has two targets.
    Board& b = setUp("4k3/8/8/rP1q4/4P3/5n2/3R4/4B2K b - - 0 1");
    generateCaptures(b, 5);
    std::vector<std::string> got;
    for (int i = 0; i < b.plyLists[5].count; ++i) got.push_back(b.plyLists[5].moves[i].toCoordinates());
    // Ranks and files first (from-squares ascending), then diagonals, knights.
    EXPECT_EQ(got, (std::vector<std::string>{"a5b5", "d5b5", "d5d2", "d5e4", "f3d2", "f3e1"}));
}

namespace {

// A rook's or queen's capture along a rank or file.
bool straightCapture(const Move& m) {
    return (m.piece() == ROOK || m.piece() == QUEEN) && m.isCapture() &&
           (fileOf(m.from()) == fileOf(m.to()) || rowOf(m.from()) == rowOf(m.to()));
}

// The words of a ply's list, in list order.
std::vector<u32> listWords(const Board& b, int ply) {
    std::vector<u32> words;
    for (int i = 0; i < b.plyLists[ply].count; ++i) words.push_back(b.plyLists[ply].moves[i].word);
    return words;
}

// The capture stage as the full generation orders it: its captures,
// promotions and en-passant captures in list order, except that black's
// rooks and queens take their rank and file captures highest square first
// there and lowest first in the capture stage.
std::vector<u32> capturesOfTheFullList(Board& b, int ply) {
    b.generateMoves(ply, true);
    std::vector<Move> captures;
    for (int i = 0; i < b.plyLists[ply].count; ++i) {
        const Move m = b.plyLists[ply].moves[i];
        if (m.isCapture() || m.isPromotion() || m.isEnPassant()) captures.push_back(m);
    }
    for (std::size_t i = 0; b.sideToMove == BLACK && i < captures.size();) {
        std::size_t end = i;
        while (end < captures.size() && straightCapture(captures[end]) && captures[end].from() == captures[i].from())
            ++end;
        std::reverse(captures.begin() + i, captures.begin() + end);
        i = std::max(end, i + 1);
    }
    std::vector<u32> words;
    for (const Move& m : captures) words.push_back(m.word);
    return words;
}

}  // namespace

// Both sides, every kind of man, in the perft positions and one move after.
TEST(CaptureStage, ListsTheFullGenerationsCapturesInTheSidesOrder) {
    int compared = 0;
    for (const std::string& fen : testhelp::perftFens()) {
        Board& b = testhelp::boardAt(fen);
        std::vector<Move> moves = testhelp::legalMoves(b);
        moves.insert(moves.begin(), Move());  // the position itself
        for (const Move& m : moves) {
            if (!m.isNull()) b.makeMove(m);
            generateCaptures(b, 2);
            ASSERT_EQ(listWords(b, 2), capturesOfTheFullList(b, 1)) << fen << " after " << m.toCoordinates();
            compared += b.plyLists[2].count;
            if (!m.isNull()) b.unmakeMove();
        }
    }
    EXPECT_GT(compared, 4000);
}

// In a position where the side to move can take the king, the kind of man
// that reaches it stops there and keeps what it found before; the kinds
// after it still come.
TEST(CaptureStage, TheKingStopsOnlyTheKindThatReachesIt) {
    // White to move by hand: the rook on e1 takes the knight on h1 (highest
    // square first), then reaches the king on e8; the rook on a2 is not
    // walked. The bishop's and the knight's captures follow.
    Board& b = setUp("4k3/p7/8/8/3p3K/2B3N1/R7/4R2n b - - 0 1");
    b.sideToMove = WHITE;
    generateCaptures(b, 2);
    std::vector<std::string> got;
    for (int i = 0; i < b.plyLists[2].count; ++i) got.push_back(b.plyLists[2].moves[i].toCoordinates());
    EXPECT_EQ(got, (std::vector<std::string>{"e1h1", "c3d4", "g3h1"}));
    b.sideToMove = BLACK;
}

TEST(Killers, QuietMovesOnlyAndNoDuplicate) {
    PlyMoveList list{};
    const Move quiet = Move::make(sq::G1, sq::F3, KNIGHT);
    const Move other = Move::make(sq::B1, sq::C3, KNIGHT);
    const Move capture = Move::make(sq::F3, sq::E5, KNIGHT, PAWN, MOVE_CAPTURE);
    list.updateKillers(quiet);
    list.updateKillers(quiet);
    EXPECT_TRUE(list.killer1.sameWord(quiet));
    EXPECT_TRUE(list.killer2.isNull());
    list.updateKillers(capture);
    EXPECT_TRUE(list.killer1.sameWord(quiet));
    list.updateKillers(other);
    EXPECT_TRUE(list.killer1.sameWord(other));
    EXPECT_TRUE(list.killer2.sameWord(quiet));
    EXPECT_EQ(list.killerIndex(other), 1);
    EXPECT_EQ(list.killerIndex(quiet), 2);
    EXPECT_EQ(list.killerIndex(capture), 0);
}

// Counters never overflow: a bonus that would carry one past the limit
// halves the whole table first.
TEST(History, HalvesBeforeOverflow) {
    static i32 table[64][64];
    clearHistoryTable(table);
    const Move m = Move::make(sq::G1, sq::F3, KNIGHT);
    const Move other = Move::make(sq::B1, sq::C3, KNIGHT);
    table[m.to()][m.from()] = HISTORY_LIMIT - 10;
    table[other.to()][other.from()] = 1000;
    updateHistory(table, m, 5);
    EXPECT_EQ(table[m.to()][m.from()], HISTORY_LIMIT - 5);
    for (int i = 0; i < 3; ++i) updateHistory(table, m, 400000000);
    EXPECT_LE(table[m.to()][m.from()], HISTORY_LIMIT);
    EXPECT_GT(table[m.to()][m.from()], table[other.to()][other.from()]);
    EXPECT_LT(table[other.to()][other.from()], 1000);
    clearHistoryTable(table);
    EXPECT_EQ(table[m.to()][m.from()], 0);
}

// In check, captures are ordered by their exchange value: a capture that wins
// or breaks even comes before killer 1, one that loses goes among the quiet
// moves by its value plus 1500.
TEST(MovePicker, CapturingEvasionsAroundTheKillers) {
    // The rook on g4 checks the king on g1 and is defended by the h5 pawn.
    // Nxg4 wins (rook for knight, the queen takes the pawn back: 275);
    // Qxg4 loses (queen for rook, the knight takes back: -350, so 1150).
    Board& b = setUp("6k1/8/8/7p/3Q2r1/4N3/8/6K1 w - - 0 1");
    ASSERT_TRUE(b.inCheck(WHITE));
    EXPECT_EQ(b.staticExchange(moveOf(b, "e3g4")), 275);
    EXPECT_EQ(b.staticExchange(moveOf(b, "d4g4")), -350);
    const int ply = 6;
    PlyMoveList& list = b.plyLists[ply];
    list.killer1 = moveOf(b, "g1h1");
    list.killer2.clear();
    b.historyTable[sq::F2][sq::G1] = 1200;
    b.historyTable[sq::H2][sq::G1] = 1100;
    MovePicker picker(&b, ply, Move(), MovePicker::EVASIONS);
    EXPECT_TRUE(picker.nextMove().isNull());
    const std::vector<std::string> moves = drain(picker);
    const std::vector<std::string> head(moves.begin(), moves.begin() + std::min<size_t>(moves.size(), 5));
    EXPECT_EQ(head, (std::vector<std::string>{"e3g4", "g1h1", "g1f2", "d4g4", "g1h2"}));
    clearHistoryTable(b.historyTable);
}

namespace {

// The selection the one-go order stands for: the first highest score from
// the front, swapped there, again and again.
void selectOneByOne(PlyMoveList& list, int begin, int end) {
    for (int k = begin; k < end; ++k) {
        int best = k;
        for (int i = k + 1; i < end; ++i)
            if (list.scores[i] > list.scores[best]) best = i;
        std::swap(list.moves[k], list.moves[best]);
        std::swap(list.scores[k], list.scores[best]);
    }
}

// Moves told apart by their from-square, with the given scores from `begin`.
PlyMoveList listWithScores(const std::vector<i32>& scores, int begin) {
    PlyMoveList list{};
    list.count = begin + int(scores.size());
    for (int i = 0; i < list.count; ++i) {
        list.moves[i] = Move::make(i % 64, (i / 64) + 1, KNIGHT);
        list.scores[i] = i < begin ? 0 : scores[i - begin];
    }
    return list;
}

void expectSameOrder(const std::vector<i32>& scores, int begin) {
    PlyMoveList expected = listWithScores(scores, begin);
    PlyMoveList ordered = expected;
    selectOneByOne(expected, begin, expected.count);
    orderLikeSelection(ordered, begin, ordered.count);
    for (int i = begin; i < expected.count; ++i) {
        ASSERT_TRUE(ordered.moves[i].sameWord(expected.moves[i])) << "place " << i;
        ASSERT_EQ(ordered.scores[i], expected.scores[i]) << "place " << i;
    }
}

}  // namespace

TEST(OrderLikeSelection, TiesFollowTheSwaps) {
    struct Case {
        std::vector<i32> scores;
        int begin;
    };
    const std::vector<Case> cases = {
        {{}, 0},
        {{7}, 3},
        // A swap carries an equal score behind its twin, among history
        // scores and among the unscored.
        {{5, 5, 9}, 0},
        {{0, 0, 9, 0}, 0},
        {{3, 5, 3, 9, 5, 0, 3}, 2},
        // Losing captures behind the quiet moves, a repeated losing value.
        {{-225, 0, 40, -225, 0, 40, -100, 0}, 1},
        {{-5, -5, -5}, 0},
        // A history score at the limit beside small ones.
        {{1, HISTORY_LIMIT, 1, 0, HISTORY_LIMIT}, 0},
    };
    for (const Case& c : cases) expectSameOrder(c.scores, c.begin);
}

TEST(OrderLikeSelection, AgreesWithSelectionOnRandomLists) {
    std::mt19937 random(20261216);
    for (int round = 0; round < 2000; ++round) {
        const int length = int(random() % 120);
        // Few different values, so that ties abound, and now and then many.
        const int spread = round % 3 == 0 ? 1000 : 6;
        std::vector<i32> scores(length);
        for (i32& s : scores) s = i32(random() % (2 * spread + 1)) - spread / 2;
        expectSameOrder(scores, int(random() % 4));
        if (HasFatalFailure()) return;
    }
}
