#include <gtest/gtest.h>

#include <cstdlib>

#include "eval_fixture.h"
#include "position/board.h"
#include "position/hash.h"
#include "search/eval.h"
#include "search/recognizers.h"

using namespace evaltest;

namespace {

enum class Probe {
    Score,        // evaluate with the window (-100000, param)
    Phase,
    Imbalance,
    Pawns,        // pawn-structure score for kind = param
    PassedFiles,  // white | black << 8 for kind = param
    NoPawnBits,   // info >> 16 for kind = param
    Bishops,      // phase-0 tables
    Rooks,
    Queens,
    KingSafety,
    Race,
    Drawish,
    Recognizer,   // expected kind in `kind`, score in `expected`
};

struct Example {
    const char* what;
    const char* fen;
    Probe probe;
    int param;
    int expected;
    int kind = -1;
};

const i32* pawnTableOfKind(int kind) {
    static const i32* const tables[4] = {pawnTableP0, pawnTableP1, pawnTableP2, pawnTableP3};
    return tables[kind];
}

const PawnHashEntry& pawnEntryOfKind(int kind) {
    const PawnHashEntry* entry = nullptr;
    getEval().evaluatePawnStructure(getBoard(), &entry, kind, pawnTableOfKind(kind));
    return *entry;
}

int runProbe(const Example& e, int& kind) {
    Board& board = getBoard();
    Eval& eval = getEval();
    switch (e.probe) {
        case Probe::Score: return eval.evaluate(board, -100000, e.param);
        case Probe::Phase: return eval.gamePhase(board);
        case Probe::Imbalance: return eval.materialImbalance(board);
        case Probe::Pawns: return pawnEntryOfKind(e.param).score;
        case Probe::PassedFiles: {
            const PawnHashEntry& entry = pawnEntryOfKind(e.param);
            return entry.whitePassedFiles | entry.blackPassedFiles << 8;
        }
        case Probe::NoPawnBits: return int(pawnEntryOfKind(e.param).info >> 16);
        case Probe::Bishops: return eval.evaluateBishops(board, bishopTableB0);
        case Probe::Rooks: return eval.evaluateRooks(board, rookTableR0, pawnEntryOfKind(0));
        case Probe::Queens: return eval.evaluateQueens(board);
        case Probe::KingSafety: return eval.evaluateKingSafety(board, pawnEntryOfKind(0));
        case Probe::Race: return eval.passedPawnRace(board, pawnEntryOfKind(3));
        case Probe::Drawish: return eval.isDrawishMaterial(board) ? 1 : 0;
        case Probe::Recognizer: {
            RecogTable::Recognizer* r = getRecogTable().lookup(
                board.pieceCounters.whiteSignature, board.pieceCounters.blackSignature);
            if (r == nullptr) {
                kind = -2;
                return 0;
            }
            kind = r->recognize(board);
            return kind == RECOG_NONE ? 0 : r->score;
        }
    }
    return 0;
}

constexpr int WIDE = 100000;

const Example examples[] = {
    // Evaluation by game phase.
    {"start position", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", Probe::Score, WIDE, 0},
    {"1.e4, white to move", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1", Probe::Score, WIDE, -5},
    {"1.e4, black to move", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", Probe::Score, WIDE, 5},
    {"castled minor-piece middlegame", "4r1k1/pp3pp1/3b1n1p/8/8/2NB4/PP3PPP/3R2K1 w - - 0 1", Probe::Score, WIDE, -1},
    {"its phase", "4r1k1/pp3pp1/3b1n1p/8/8/2NB4/PP3PPP/3R2K1 w - - 0 1", Probe::Phase, 0, 2},
    {"phase P16 N16", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", Probe::Phase, 0, 0},
    {"phase P13 N12", "r1bqkb1r/pppppppp/8/8/8/8/PPPPP3/R1BQKB1R w - - 0 1", Probe::Phase, 0, 1},
    {"phase P11 N11", "r1bqkb1r/pppppp2/8/8/8/8/PPPPP3/R1BQK2R w - - 0 1", Probe::Phase, 0, 1},
    {"phase P10 N11", "r1bqkb1r/ppppp3/8/8/8/8/PPPPP3/R1BQK2R w - - 0 1", Probe::Phase, 0, 2},
    {"phase P7 N7", "r2qk2r/pppp4/8/8/8/8/PPP5/R2QK3 w - - 0 1", Probe::Phase, 0, 2},
    {"phase P7 N6", "r2qk3/pppp4/8/8/8/8/PPP5/R2QK3 w - - 0 1", Probe::Phase, 0, 3},
    {"phase kings and 12 pawns", "4k3/pppppp2/8/8/8/8/PPPPPP2/4K3 w - - 0 1", Probe::Phase, 0, 3},
    {"imbalance two minors against one", "1n2k3/8/8/8/8/8/8/1NB1K3 w - - 0 1", Probe::Imbalance, 0, 65},
    {"imbalance rook against two minors", "1nb1k3/8/8/8/8/8/8/R3K3 w - - 0 1", Probe::Imbalance, 0, -65},
    {"imbalance two rooks more", "4k3/8/8/8/8/8/8/R3K2R w - - 0 1", Probe::Imbalance, 0, 0},

    // Pawn structure and piece terms.
    {"e7 pawn, kind 3", "k7/4P3/8/8/8/8/8/K7 w - - 0 1", Probe::Pawns, 3, 99},
    {"e7 pawn passed file, kind 3", "k7/4P3/8/8/8/8/8/K7 w - - 0 1", Probe::PassedFiles, 3, 0x10},
    {"e7 pawn, kind 0", "k7/4P3/8/8/8/8/8/K7 w - - 0 1", Probe::Pawns, 0, -7},
    {"e7 pawn, kind 1", "k7/4P3/8/8/8/8/8/K7 w - - 0 1", Probe::Pawns, 1, 21},
    {"doubled isolated e2 e3, kind 2", "k7/8/8/8/8/4P3/4P3/K7 w - - 0 1", Probe::Pawns, 2, -18},
    {"outside passed a-pawn, kind 2", "k7/4pppp/8/8/8/8/P3PPPP/K7 w - - 0 1", Probe::Pawns, 2, 6},
    {"without the a-pawn, kind 2", "k7/4pppp/8/8/8/8/4PPPP/K7 w - - 0 1", Probe::Pawns, 2, 0},
    {"connected passers d6 e5, kind 2", "k7/8/3P4/4P3/8/8/8/K7 w - - 0 1", Probe::Pawns, 2, 134},
    {"unconnected passers d6 e4, kind 2", "k7/8/3P4/8/4P3/8/8/K7 w - - 0 1", Probe::Pawns, 2, 77},
    {"backward d2 behind e3", "k7/3pp3/8/8/8/4P3/3P4/K7 w - - 0 1", Probe::Pawns, 2, -2},
    {"same-rank neighbour is not backward", "k7/3pp3/8/8/8/3PP3/8/K7 w - - 0 1", Probe::Pawns, 2, 4},
    {"no pawns: score", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", Probe::Pawns, 1, 0},
    {"no pawns: all no-pawn bits", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", Probe::NoPawnBits, 1, 0xFFFF},
    {"no pawns: no passed files", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", Probe::PassedFiles, 1, 0},
    {"bishop a7 trapped by b6", "7K/B7/1p6/8/8/8/8/7k w - - 0 1", Probe::Bishops, 0, -5 - 103 + 1},
    {"rook without mobility", "4k3/8/8/8/8/8/P7/RN2K3 w - - 0 1", Probe::Rooks, 0, -15},
    {"rook with one square", "4k3/8/8/8/8/8/P7/R1N1K3 w - - 0 1", Probe::Rooks, 0, 1 - 7},
    {"queen next to the king", "4k3/3Q4/8/8/8/8/8/4K3 b - - 0 1", Probe::Queens, 0, 54},
    {"king g1 behind f2 g2 h2", "4k3/3ppp2/8/8/8/8/5PPP/6K1 w - - 0 1", Probe::KingSafety, 0, 0},
    {"king b1 behind a2 b2 c2", "4k3/3ppp2/8/8/8/8/PPP5/1K6 w - - 0 1", Probe::KingSafety, 0, 0},
    {"king h1 behind g2 h2", "4k3/3ppp2/8/8/8/8/6PP/7K w - - 0 1", Probe::KingSafety, 0, -18},
    {"white king on rank 7 switches it off", "4k3/K2ppp2/8/8/8/8/8/8 w - - 0 1", Probe::KingSafety, 0, 0},
    {"black king on rank 2 switches it off", "8/8/8/8/8/8/k2PPP2/4K3 w - - 0 1", Probe::KingSafety, 0, 0},

    // Endgame evaluation.
    {"bare kings", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", Probe::Score, WIDE, 0},
    {"KR against KB", "2b1k3/8/8/8/8/8/8/R3K3 w - - 0 1", Probe::Score, WIDE, 11},
    {"KR against KB is drawish", "2b1k3/8/8/8/8/8/8/R3K3 w - - 0 1", Probe::Drawish, 0, 1},
    {"KQ against KNB", "1nb1k3/8/8/8/8/8/8/3QK3 w - - 0 1", Probe::Drawish, 0, 0},
    {"KBB against KN", "1n2k3/8/8/8/8/8/8/2BBK3 w - - 0 1", Probe::Drawish, 0, 0},
    {"KBN against KN", "1n2k3/8/8/8/8/8/8/1NB1K3 w - - 0 1", Probe::Drawish, 0, 1},
    {"wrong bishop, king on c7: no knowledge", "8/2k5/8/P7/8/8/1B6/4K3 w - - 0 1", Probe::Recognizer, 0, 0, RECOG_NONE},
    {"wrong bishop, king on c7: drawish", "8/2k5/8/P7/8/8/1B6/4K3 w - - 0 1", Probe::Drawish, 0, 1},
    {"race e6, white to move", "8/8/4P3/8/8/8/8/k3K3 w - - 0 1", Probe::Race, 0, 735},
    {"race e6, black to move", "8/8/4P3/8/8/8/8/k3K3 b - - 0 1", Probe::Race, 0, 730},
    {"race e3 mirrored, black to move", "K3k3/8/8/8/8/4p3/8/8 b - - 0 1", Probe::Race, 0, -735},
    {"race e3 mirrored, white to move", "K3k3/8/8/8/8/4p3/8/8 w - - 0 1", Probe::Race, 0, -730},
    {"race 3 plies against 6", "k7/8/4P3/8/p7/8/8/7K w - - 0 1", Probe::Race, 0, 735},
    {"race 3 plies against 4", "k7/8/4P3/8/8/p7/8/7K w - - 0 1", Probe::Race, 0, 0},
    {"lower bound 0 lifts the sum", "4k3/8/8/2b5/8/8/4P3/4K3 w - - 0 1", Probe::Score, 50, 0},
    {"KPK d5, white to move", "3k4/8/3K4/3P4/8/8/8/8 w - - 0 1", Probe::Score, WIDE, 820},
    {"KPK d5, black to move", "3k4/8/3K4/3P4/8/8/8/8 b - - 0 1", Probe::Score, WIDE, -820},
    {"KPK e2, black to move", "4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", Probe::Score, WIDE, 0},
    {"KR against KB, white to move", "2b1k3/8/8/8/8/8/8/R3K3 w - - 0 1", Probe::Score, WIDE, 11},
    {"wrong bishop, king in the corner", "k7/8/2K5/P7/8/8/1B6/8 w - - 0 1", Probe::Score, WIDE, 0},
    {"wrong bishop, king on c8", "2k5/8/2K5/P7/8/8/1B6/8 w - - 0 1", Probe::Score, WIDE, 30},
    {"KPK e6, white to move", "8/8/4P3/8/8/8/8/k3K3 w - - 0 1", Probe::Score, WIDE, 928},
    {"KPK e6, black to move", "8/8/4P3/8/8/8/8/k3K3 b - - 0 1", Probe::Score, WIDE, -923},
    {"KPK e3 mirrored, black to move", "K3k3/8/8/8/8/4p3/8/8 b - - 0 1", Probe::Score, WIDE, 928},
    {"KPK e3 mirrored, white to move", "K3k3/8/8/8/8/4p3/8/8 w - - 0 1", Probe::Score, WIDE, -923},

    // Recognizers.
    {"KBK", "4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", Probe::Recognizer, 0, 0, RECOG_EXACT},
    {"KBBK", "4k3/8/8/8/8/8/8/2BBK3 w - - 0 1", Probe::Recognizer, 0, 0, RECOG_NONE},
    {"KNNK, king h8, knights to move", "7k/8/8/8/8/8/8/1NN1K3 w - - 0 1", Probe::Recognizer, 0, 0, RECOG_NONE},
    {"KNNK, king g8, knights to move", "6k1/8/8/8/8/8/8/1NN1K3 w - - 0 1", Probe::Recognizer, 0, 0, RECOG_EXACT},
    {"KNNK, king h8, bare king to move", "7k/8/8/8/8/8/8/1NN1K3 b - - 0 1", Probe::Recognizer, 0, 0, RECOG_EXACT},
    {"KNKN, black king a1", "n3K3/8/8/8/8/8/8/k6N w - - 0 1", Probe::Recognizer, 0, 0, RECOG_NONE},
    {"KNKN, black king b1", "n3K3/8/8/8/8/8/8/1k5N w - - 0 1", Probe::Recognizer, 0, 0, RECOG_EXACT},
    {"KBPK, dark bishop, king a8", "k7/8/8/P7/8/2K5/1B6/8 w - - 0 1", Probe::Recognizer, 0, 0, RECOG_EXACT},
    {"KBPK, dark bishop, king b8", "1k6/8/8/P7/8/2K5/1B6/8 w - - 0 1", Probe::Recognizer, 0, 0, RECOG_NONE},
    {"KBPK, light bishop, king a8", "k7/8/8/P7/8/2K5/2B5/8 w - - 0 1", Probe::Recognizer, 0, 0, RECOG_NONE},
    {"KBPK, pawns on a and b", "k7/8/8/PP6/8/2K5/1B6/8 w - - 0 1", Probe::Recognizer, 0, 0, RECOG_NONE},
    {"KBKP, bishop side to move", "4k3/8/8/2b5/8/8/4P3/4K3 b - - 0 1", Probe::Recognizer, 0, 0, RECOG_UPPER_BOUND},
    {"KBKP, pawn side to move", "4k3/8/8/2b5/8/8/4P3/4K3 w - - 0 1", Probe::Recognizer, 0, 0, RECOG_LOWER_BOUND},
    {"KNKP, pawn king on b2", "4K3/8/8/3N4/8/8/1k2p3/8 w - - 0 1", Probe::Recognizer, 0, 0, RECOG_NONE},
    {"KNKP, pawn king on c2", "4K3/8/8/3N4/8/8/2k1p3/8 w - - 0 1", Probe::Recognizer, 0, 0, RECOG_UPPER_BOUND},
    {"KPK won, pawn side to move", "8/8/4P3/8/8/8/8/k3K3 w - - 0 1", Probe::Recognizer, 0, 830, RECOG_LOWER_BOUND},
    {"KPK won mirrored", "K3k3/8/8/8/8/4p3/8/8 b - - 0 1", Probe::Recognizer, 0, 830, RECOG_LOWER_BOUND},
    {"KPK won, bare king to move", "8/8/4P3/8/8/8/8/k3K3 b - - 0 1", Probe::Recognizer, 0, -830, RECOG_UPPER_BOUND},
    {"KPK drawn", "4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", Probe::Recognizer, 0, 0, RECOG_EXACT},
    {"KPPK", "4k3/8/8/8/8/8/3PP3/4K3 w - - 0 1", Probe::Recognizer, 0, 0, RECOG_NONE},
};

}  // namespace

TEST(Eval, WorkedExamples) {
    ensureBitbase();
    for (const Example& e : examples) {
        ASSERT_TRUE(setUp(e.fen)) << e.fen;
        int kind = -1;
        const int value = runProbe(e, kind);
        EXPECT_EQ(value, e.expected) << e.what << ": " << e.fen;
        if (e.kind >= 0) {
            EXPECT_EQ(kind, e.kind) << e.what << ": " << e.fen;
        }
    }
}

// Tables the rules define by a formula, checked against the formula.
TEST(Eval, FormulaTablesFollowTheirRules) {
    const int centre[4] = {27, 28, 35, 36};  // d5 e5 d4 e4
    for (int s = 0; s < 64; ++s) {
        const int file = s & 7, row = s >> 3;
        int d = 99;
        for (int c : centre) {
            const int dist = std::abs(file - (c & 7)) + std::abs(row - (c >> 3));
            if (dist < d) d = dist;
        }
        EXPECT_EQ(bishopTableB2[s], d < 3 ? 4 * (3 - d) : 0) << s;
        const bool corner = s == 0 || s == 7 || s == 56 || s == 63;
        EXPECT_EQ(knightTableN2[s], corner ? -5 : d == 0 ? 5 : d == 1 ? 3 : d == 2 ? 1 : 0) << s;
        const int edge = std::min(file, 7 - file) + std::min(row, 7 - row);
        EXPECT_EQ(kingTableK3[s], 6 * edge) << s;
        const int rank = 8 - row;
        const int p2 = rank >= 3 && rank <= 7 ? 2 * (rank - 2) - (file == 0 || file == 7) : 0;
        EXPECT_EQ(pawnTableP2[s], p2) << s;
    }
    EXPECT_EQ(blockadeBonus[0], 0);
    EXPECT_EQ(blockadeBonus[7], 0);
    EXPECT_EQ(passedPawnBonus[0], 0);
    EXPECT_EQ(passedPawnBonus[7], 0);
}

// The strongest oracle: a position and its colour mirror score the same from
// the side to move, in every phase.
TEST(Eval, ColourMirrorScoresTheSame) {
    ensureBitbase();
    for (const std::string& fen : suitePositions()) {
        ASSERT_TRUE(setUp(fen)) << fen;
        const int original = evaluateWide();
        const int phase = getEval().gamePhase(getBoard());
        const std::string mirrored = mirrorFen(fen);
        ASSERT_TRUE(setUp(mirrored)) << mirrored;
        EXPECT_EQ(evaluateWide(), original) << fen << " | " << mirrored;
        EXPECT_EQ(getEval().gamePhase(getBoard()), phase) << fen;
    }
}

// Outside the endgame only the sign depends on the side to move.
TEST(Eval, SideToMoveOnlyFlipsTheSignBeforeTheEndgame) {
    for (const std::string& fen : suitePositions()) {
        ASSERT_TRUE(setUp(fen));
        if (getEval().gamePhase(getBoard()) == 3) continue;
        const int original = evaluateWide();
        std::istringstream fields(fen);
        std::string placement, side, castling;
        fields >> placement >> side >> castling;
        // The en-passant square belongs to the other side's move; drop it.
        const std::string flipped = placement + (side == "w" ? " b " : " w ") + castling + " - 0 1";
        if (!setUp(flipped)) continue;  // the side that just moved would stand in check
        EXPECT_EQ(evaluateWide(), -original) << flipped;
    }
}

// A warm pawn hash answers exactly what a fresh computation gives.
TEST(Eval, PawnHashHitEqualsFreshComputation) {
    ensureBitbase();
    int hits = 0;
    const std::vector<std::string> positions = suitePositions();
    for (const std::string& fen : positions) {
        ASSERT_TRUE(setUp(fen));
        const int cold = evaluateWide();
        const int warm = evaluateWide();
        EXPECT_EQ(warm, cold) << fen;
        Board& board = getBoard();
        const int kind = getEval().gamePhase(board);
        const PawnHashEntry* hit = board.pawnHash->probe(board.pawnLock, kind, board.pawnKey);
        // Recognized endgames answer before the pawn structure is looked at.
        if (hit != nullptr) {
            ++hits;
            const PawnHashEntry stored = *hit;
            const PawnHashEntry& fresh = pawnEntryOfKind(kind);
            EXPECT_EQ(fresh.score, stored.score) << fen;
            EXPECT_EQ(fresh.info, stored.info) << fen;
            EXPECT_EQ(fresh.whitePassedFiles, stored.whitePassedFiles) << fen;
            EXPECT_EQ(fresh.blackPassedFiles, stored.blackPassedFiles) << fen;
        }
    }
    EXPECT_GT(hits, int(positions.size()) * 3 / 4);
}

// Wherever the window lets the full evaluation run, the result is the full
// score; where it exits early, it returns the partial score and counts it.
TEST(Eval, LazyExitReturnsPartialScoreOnlyOutsideTheMargin) {
    ensureBitbase();
    Eval& eval = getEval();
    Board& board = getBoard();
    for (const std::string& fen : suitePositions()) {
        ASSERT_TRUE(setUp(fen));
        const PieceCounters& pc = board.pieceCounters;
        // Recognizer bounds end the evaluation by their own rule.
        if (pc.whiteTotal <= 4 && pc.blackTotal <= 4 &&
            getRecogTable().lookup(pc.whiteSignature, pc.blackSignature) != nullptr)
            continue;
        const i32 before = eval.lazyExits;
        const int full = evaluateWide();
        ASSERT_EQ(eval.lazyExits, before) << "a full window never exits";
        // An impossible alpha forces the exit where one exists: that is the partial score.
        const int partial = eval.evaluate(board, 99999, 100000);
        const bool canExit = eval.lazyExits != before;
        if (!canExit) {  // the drawish endgame path and recognizer returns never exit
            for (int delta : {-300, -87, 0, 87, 300})
                EXPECT_EQ(eval.evaluate(board, full + delta - 1, full + delta + 1), full) << fen;
            continue;
        }
        const i32 counted = eval.lazyExits;
        EXPECT_EQ(eval.evaluate(board, partial + 88, 100000), partial) << fen;
        EXPECT_EQ(eval.lazyExits, counted + 1) << fen;
        EXPECT_EQ(eval.evaluate(board, -100000, partial - 88), partial) << fen;
        EXPECT_EQ(eval.lazyExits, counted + 2) << fen;
        EXPECT_EQ(eval.evaluate(board, partial + 87, partial + 88 - 1 + 88), full) << fen;
        EXPECT_EQ(eval.evaluate(board, partial - 87 - 88, partial - 87), full) << fen;
        EXPECT_EQ(eval.lazyExits, counted + 2) << fen;
    }
}

// The same oracle one move deeper, built from square arrays so that the castled
// flags set by make are mirrored too.
TEST(Eval, ColourMirrorScoresTheSameAfterEveryMove) {
    ensureBitbase();
    struct Record {
        SquareArray squares;
        int side, castling;
        u8 whiteCastled, blackCastled;
        int score;
    };
    Board& board = getBoard();
    std::vector<Record> records;
    for (const std::string& fen : suitePositions()) {
        ASSERT_TRUE(setUp(fen));
        board.generateMoves(0, true);
        const PlyMoveList& list = board.plyLists[0];
        for (int i = 0; i < list.count; ++i) {
            board.makeMove(list.moves[i]);
            if (board.isPositionLegal()) {
                Record r;
                board.fillSquareArray(r.squares);
                r.side = board.sideToMove;
                r.castling = board.castlingRights;
                r.whiteCastled = board.whiteCastled;
                r.blackCastled = board.blackCastled;
                r.score = evaluateWide();
                records.push_back(r);
            }
            board.unmakeMove();
        }
    }
    int castled = 0;
    for (const Record& r : records) {
        SquareArray mirrored;
        mirrored.clear();
        for (int s = 0; s < 64; ++s)
            if (r.squares.piece(s) != NO_PIECE)
                mirrored.set(s ^ 56, r.squares.colour(s) ^ 3, r.squares.piece(s));
        setupFromSquares(board, r.side ^ 3, mirrored);
        board.castlingRights = (r.castling & 3) << 2 | (r.castling >> 2 & 3);
        board.whiteCastled = r.blackCastled;
        board.blackCastled = r.whiteCastled;
        castled += r.whiteCastled | r.blackCastled;
        ASSERT_EQ(evaluateWide(), r.score) << "record " << (&r - records.data());
    }
    EXPECT_GT(castled, 0);
}

// The recognizer's upper bound caps the endgame score: the full sum, the
// partial score of a lazy exit, and an answer given at once when the bound
// already lies at or below alpha.
TEST(Eval, RecognizerUpperBoundCapsTheEndgameScore) {
    ensureBitbase();
    // Bishop against pawn with the bishop side to move: it scores at most 0.
    // Its own sum is 247: material 225, the bishop on c5 19 (table 8,
    // mobility 11), the pawn on e2 -3 (passed 6, isolated -9), kings 18 - 18.
    ASSERT_TRUE(setUp("4k3/8/8/2b5/8/8/4P3/4K3 b - - 0 1"));
    Eval& eval = getEval();
    const i32 before = eval.lazyExits;
    EXPECT_EQ(eval.evaluate(getBoard(), -100000, 100000), 0);
    EXPECT_EQ(eval.lazyExits, before);
    // Beta 88 or more below the capped partial score: the lazy exit returns the cap.
    EXPECT_EQ(eval.evaluate(getBoard(), -300, -100), 0);
    EXPECT_EQ(eval.lazyExits, before + 1);
    // The bound at or below alpha ends the evaluation before any term.
    EXPECT_EQ(eval.evaluate(getBoard(), 200, 100000), 0);
    EXPECT_EQ(eval.lazyExits, before + 1);
}

// Terms that treat both colours alike, so the colour-mirror oracle cannot see
// a wrong value: each worked out by hand for white alone.
TEST(Eval, SymmetricTermsWorkedByHand) {
    ensureBitbase();
    enum class Term { Bishops, Queens, Knights, Score };
    const struct {
        const char* what;
        const char* fen;
        Term term;
        int phase;  // knights: the phase the term is given
        int expected;
    } cases[] = {
        // c1 and f1: table -5 and mobility 7 each, plus 6 for the pair.
        {"bishop pair", "4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", Term::Bishops, 0, 2 + 2 + 6},
        {"single bishop", "4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", Term::Bishops, 0, 2},
        // Queen a7 four squares from the king on e8: only the seventh-rank pair counts.
        {"queen and rook on the seventh", "4k3/Q6R/8/8/8/8/8/4K3 w - - 0 1", Term::Queens, 0, 15},
        {"queen on the seventh alone", "4k3/Q7/7R/8/8/8/8/4K3 w - - 0 1", Term::Queens, 0, 0},
        // Knight d3 in front of the passed pawn d4 (advance 4, bonus 12).
        {"no blockade in phase 0", "7k/8/8/8/3p4/3N4/8/K7 w - - 0 1", Term::Knights, 0, 5},
        {"blockade in phase 1", "7k/8/8/8/3p4/3N4/8/K7 w - - 0 1", Term::Knights, 1, 5 + 12 * 1 / 4},
        {"blockade in phase 2", "7k/8/8/8/3p4/3N4/8/K7 w - - 0 1", Term::Knights, 2, 3 + 12 * 2 / 4},
        {"blockade in phase 3", "7k/8/8/8/3p4/3N4/8/K7 w - - 0 1", Term::Knights, 3, 3 + 12 * 3 / 4},
        // Knight d5 in front of d6, while d4 is black's pawn nearest rank 1.
        {"blockade of the rear pawn", "7k/8/3p4/3N4/3p4/8/8/K7 w - - 0 1", Term::Knights, 3, 5},
        // 500 of material is 400 or more with a black queen on the board:
        // -75; the rook on g1 adds 24 (open file 11, mobility 13).
        {"queen correction", "1q5k/8/8/8/4Q3/8/8/K5R1 w - - 0 1", Term::Score, 0, 500 - 75 + 24},
        // Far ahead, but black has no queen: nothing but the material.
        {"no queen correction", "1n5k/8/8/8/4Q3/8/8/K7 w - - 0 1", Term::Score, 0, 950 - 325},
        // Rook and pawn against knight and pawn: 175 of material, 80 for the
        // rook, the rook on d1 24; the pawns cancel, the knight on b8 adds nothing.
        {"rook against knight", "1n5k/7p/8/8/8/8/P7/K2R4 w - - 0 1", Term::Score, 0, 175 + 80 + 24},
        // The same with a bishop on b8: its mobility 7 counts for black.
        {"rook against bishop", "1b5k/7p/8/8/8/8/P7/K2R4 w - - 0 1", Term::Score, 0, 175 + 80 + 24 - 7},
    };
    Board& board = getBoard();
    Eval& eval = getEval();
    for (const auto& c : cases) {
        ASSERT_TRUE(setUp(c.fen)) << c.fen;
        int value = 0;
        switch (c.term) {
            case Term::Bishops: value = eval.evaluateBishops(board, bishopTableB0); break;
            case Term::Queens: value = eval.evaluateQueens(board); break;
            case Term::Knights:
                value = eval.evaluateKnights(board, c.phase < 2 ? knightTableN0 : knightTableN2,
                                             pawnEntryOfKind(c.phase), c.phase);
                break;
            case Term::Score: value = evaluateWide(); break;
        }
        EXPECT_EQ(value, c.expected) << c.what << ": " << c.fen;
    }
}
