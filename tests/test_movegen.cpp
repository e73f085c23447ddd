// Move generation: the fixed order, the move words, perft counts, check
// evasions against filtered pseudo-legal moves, and stored-move validation.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "board_fixtures.h"
#include "perft_file.h"
#include "position/board.h"

namespace {

using namespace sq;

// Moves of the list that start on one square, in list order.
std::vector<Move> movesFrom(const std::vector<Move>& moves, int from) {
    std::vector<Move> result;
    for (const Move& m : moves)
        if (m.from() == from) result.push_back(m);
    return result;
}

const Move* findWord(const std::vector<Move>& moves, int from, int to) {
    for (const Move& m : moves)
        if (m.from() == from && m.to() == to) return &m;
    return nullptr;
}

std::vector<u32> sortedWords(const std::vector<Move>& moves) {
    std::vector<u32> words;
    for (const Move& m : moves) words.push_back(m.word);
    std::sort(words.begin(), words.end());
    return words;
}

// Legal moves of the position as the search would find them: pseudo-legal
// generation, then make and the legality test.
std::vector<Move> legalByFilter(Board& board, int ply) {
    board.generateMoves(ply, true);
    std::vector<Move> pseudo = listMoves(board, ply), legal;
    for (const Move& m : pseudo) {
        board.makeMove(m);
        if (board.isPositionLegal()) legal.push_back(m);
        board.unmakeMove();
    }
    return legal;
}

}  // namespace

TEST(MoveGeneration, StartPositionOrderForWhite) {
    startPosition();
    EXPECT_EQ(joinCoordinates(generatedMoves()),
              "g1h3 g1f3 b1c3 b1a3 h2h3 h2h4 g2g3 g2g4 f2f3 f2f4 e2e3 e2e4 d2d3 d2d4 c2c3 c2c4 "
              "b2b3 b2b4 a2a3 a2a4");
}

TEST(MoveGeneration, StartPositionOrderForBlack) {
    ASSERT_TRUE(setupPosition("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"));
    EXPECT_EQ(joinCoordinates(generatedMoves()),
              "b8a6 b8c6 g8f6 g8h6 h7h6 h7h5 g7g6 g7g5 f7f6 f7f5 e7e6 e7e5 d7d6 d7d5 c7c6 c7c5 "
              "b7b6 b7b5 a7a6 a7a5");
}

TEST(MoveGeneration, MoveWordsOfSpecialMoves) {
    const u32 pawn = MOVE_PAWN, promotion = MOVE_PROMOTION;
    struct Case {
        const char* fen;
        const char* from;
        const char* expected;  // coordinates of that square's moves, in order
        u32 flags;             // flags of every one of them
        int captured;
    } cases[] = {
        // Push promotions: queen, rook, knight, bishop.
        {"4k3/4P3/8/8/8/8/8/K7 w - - 0 1", "e7", "", 0, 0},
        {"7k/4P3/8/8/8/8/8/K7 w - - 0 1", "e7", "e7e8q e7e8r e7e8n e7e8b", pawn | promotion, 0},
        {"7K/8/8/8/8/8/4p3/k7 b - - 0 1", "e2", "e2e1q e2e1r e2e1n e2e1b", pawn | promotion, 0},
        // En passant carries the pawn as captured piece but no capture flag.
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5", "e5d6 e5e6", 0, 0},
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", "e4", "e4d3 e4e3", 0, 0},
        // Castling: each case, paths and attacks.
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1", "e1f1 e1d1 e1f2 e1e2 e1d2 e1g1 e1c1", 0, 0},
        {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", "e8", "e8d8 e8f8 e8d7 e8e7 e8f7 e8g8 e8c8", 0, 0},
        // b1 attacked does not stop queen-side castling; f1 attacked stops king side.
        {"1r2k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1", "e1f1 e1d1 e1f2 e1e2 e1d2 e1g1 e1c1", 0, 0},
        {"4kr2/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1", "e1f1 e1d1 e1f2 e1e2 e1d2 e1c1", 0, 0},
        // In check: no castling.
        {"4k3/8/8/8/8/8/4r3/R3K2R w KQ - 0 1", "e1", "e1f1 e1d1 e1f2 e1d2 e1e2", 0, 0},
        // A piece on b1 stops queen side.
        {"4k3/8/8/8/8/8/8/RN2K2R w KQ - 0 1", "e1", "e1f1 e1d1 e1f2 e1e2 e1d2 e1g1", 0, 0},
        // The right without its rook on the corner gives nothing.
        {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1", "e1f1 e1d1 e1f2 e1e2 e1d2 e1c1", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        ASSERT_TRUE(setupPosition(c.fen));
        std::vector<Move> moves = movesFrom(generatedMoves(), squareOf(c.from));
        EXPECT_EQ(joinCoordinates(moves), c.expected);
        if (c.flags)
            for (const Move& m : moves) {
                EXPECT_EQ(m.flags(), c.flags);
                EXPECT_EQ(m.capturedPiece(), c.captured);
                EXPECT_EQ(m.piece(), PAWN);
            }
    }
}

TEST(MoveGeneration, FlagsOfPawnAndKingMoves) {
    ASSERT_TRUE(setupPosition("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1"));
    std::vector<Move> moves = generatedMoves();
    const Move* ep = findWord(moves, E5, D6);
    ASSERT_NE(ep, nullptr);
    EXPECT_EQ(ep->flags(), MOVE_PAWN | MOVE_EN_PASSANT);
    EXPECT_FALSE(ep->isCapture());
    EXPECT_EQ(ep->capturedPiece(), PAWN);
    EXPECT_EQ(findWord(moves, E5, E6)->flags(), MOVE_PAWN);

    startPosition();
    moves = generatedMoves();
    EXPECT_EQ(findWord(moves, E2, E4)->flags(), MOVE_PAWN | MOVE_DOUBLE_PUSH);
    EXPECT_EQ(findWord(moves, G1, F3)->word, Move::make(G1, F3, KNIGHT).word);

    ASSERT_TRUE(setupPosition("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1"));
    moves = generatedMoves();
    EXPECT_EQ(findWord(moves, E1, G1)->word, Move::make(E1, G1, KING, 0, MOVE_CASTLING).word);
    EXPECT_EQ(findWord(moves, E1, C1)->word, Move::make(E1, C1, KING, 0, MOVE_CASTLING).word);
}

TEST(MoveGeneration, PromotionCapturesComeBeforePushes) {
    // Captures to the a-side, then to the h-side, then the push, each Q R N B.
    ASSERT_TRUE(setupPosition("3r1n1k/4P3/8/8/8/8/8/K7 w - - 0 1"));
    std::vector<Move> moves = movesFrom(generatedMoves(), E7);
    EXPECT_EQ(joinCoordinates(moves),
              "e7d8q e7d8r e7d8n e7d8b e7f8q e7f8r e7f8n e7f8b e7e8q e7e8r e7e8n e7e8b");
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(moves[i].flags(), MOVE_PAWN | MOVE_CAPTURE | MOVE_PROMOTION);
        EXPECT_EQ(moves[i].capturedPiece(), i < 4 ? ROOK : KNIGHT);
    }
    const int order[4] = {QUEEN, ROOK, KNIGHT, BISHOP};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(moves[i].promotionPiece(), order[i % 4]);

    ASSERT_TRUE(setupPosition("k7/8/8/8/8/8/4p3/3R1N1K b - - 0 1"));
    EXPECT_EQ(joinCoordinates(movesFrom(generatedMoves(), E2)),
              "e2d1q e2d1r e2d1n e2d1b e2f1q e2f1r e2f1n e2f1b e2e1q e2e1r e2e1n e2e1b");
}

TEST(MoveGeneration, ScanOrdersOfEachMember) {
    // White sliders descend everywhere; black rooks ascend from-squares but
    // descend targets; black bishops and knights ascend throughout.
    ASSERT_TRUE(setupPosition("k7/8/8/8/3p4/8/P7/R2R3K w - - 0 1"));
    std::vector<Move> moves = generatedMoves();
    EXPECT_EQ(joinCoordinates(movesFrom(moves, D1)), "d1g1 d1f1 d1e1 d1c1 d1b1 d1d2 d1d3 d1d4");
    EXPECT_EQ(moves[0].from(), D1);  // the higher from-square first
    ASSERT_TRUE(setupPosition("r2r3k/p7/8/3P4/8/8/8/K7 b - - 0 1"));
    moves = generatedMoves();
    EXPECT_EQ(moves[0].from(), A8);
    EXPECT_EQ(joinCoordinates(movesFrom(moves, D8)), "d8d6 d8d7 d8g8 d8f8 d8e8 d8c8 d8b8 d8d5");
    ASSERT_TRUE(setupPosition("k7/8/8/3b4/8/8/8/K7 b - - 0 1"));
    EXPECT_EQ(joinCoordinates(movesFrom(generatedMoves(), D5)),
              "d5g8 d5b7 d5f7 d5c6 d5e6 d5c4 d5e4 d5b3 d5f3 d5a2 d5g2 d5h1");
}

TEST(MoveGeneration, QuietOnlyGenerationAppends) {
    ASSERT_TRUE(setupPosition("4k3/4P3/8/3pP3/8/2n5/1P6/R3K2R w KQ d6 0 1"));
    Board& board = getBoard();
    PlyMoveList& list = board.plyLists[3];
    list.count = 5;
    for (int i = 0; i < 5; ++i) list.moves[i] = Move(u32(i + 1));
    board.generateMoves(3, false);
    ASSERT_GT(list.count, 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(list.moves[i].word, u32(i + 1));
    bool castled = false;
    for (int i = 5; i < list.count; ++i) {
        const Move m = list.moves[i];
        EXPECT_FALSE(m.isCapture() || m.isEnPassant() || m.isPromotion()) << m.toCoordinates();
        castled |= m.isCastling();
    }
    EXPECT_TRUE(castled);
}

TEST(MoveGeneration, KingCaptureStopsTheMember) {
    // With the side to move switched by hand, white's rook can take the king:
    // the rook member stops there, keeping the quiet moves it appended first.
    ASSERT_TRUE(setupPosition("8/8/8/8/8/8/7R/K6k b - - 0 1"));
    Board& board = getBoard();
    board.sideToMove = WHITE;
    board.generateMoves(0, true);
    board.currentList->count = 0;
    EXPECT_EQ(board.generateWhiteRookQueenMoves(0, true), 0);
    EXPECT_EQ(board.currentList->count, 13);
    EXPECT_EQ(board.generateMoves(0, true), 1);
    for (const Move& m : listMoves(board, 0)) EXPECT_NE(m.capturedPiece(), KING);
    startPosition();
}

TEST(MoveGeneration, FindMove) {
    ASSERT_TRUE(setupPosition("7k/4P3/8/8/8/8/8/K5N1 w - - 0 1"));
    Board& board = getBoard();
    board.generateMoves(0, true);
    const PlyMoveList& list = board.plyLists[0];
    Move queen = list.findMove(E7, E8, QUEEN);
    EXPECT_TRUE(queen.isPromotion());
    EXPECT_EQ(queen.promotionPiece(), QUEEN);
    EXPECT_EQ(list.findMove(E7, E8, KNIGHT).promotionPiece(), KNIGHT);
    // Type 0 selects the rook field, type 1 the queen field.
    EXPECT_EQ(list.findMove(E7, E8, 0).promotionPiece(), ROOK);
    EXPECT_EQ(list.findMove(E7, E8, 1).promotionPiece(), QUEEN);
    for (int type : {0, 1, 2, 5}) EXPECT_EQ(list.findMove(G1, F3, type).word, Move::make(G1, F3, KNIGHT).word);
    EXPECT_TRUE(list.findMove(G1, G3, 0).isNull());
}

TEST(MoveEquality, AsymmetricOnPromotions) {
    Move plain = Move::make(E7, E8, PAWN, 0, MOVE_PAWN);
    Move queen = Move::make(E7, E8, PAWN, 0, MOVE_PAWN | MOVE_PROMOTION);
    queen.setPromotionField(3);
    Move rook = queen;
    rook.setPromotionField(2);
    EXPECT_TRUE(plain == queen);
    EXPECT_FALSE(queen == rook);
    EXPECT_FALSE(queen == plain);  // plain's field is 0, the knight
}

// ---- Perft walks with the evasion oracle ----

namespace {

struct Walker {
    Board& board;
    int checkNodes = 0;
    int mismatches = 0;

    long long walk(int depth, int ply) {
        if (depth == 0) return 1;
        const bool inCheck = board.inCheck(board.sideToMove);
        if (inCheck) {
            ++checkNodes;
            std::vector<u32> expected = sortedWords(legalByFilter(board, ply));
            board.generateEvasions(ply);
            std::vector<u32> evasions = sortedWords(listMoves(board, ply));
            if (evasions != expected && mismatches++ < 5)
                ADD_FAILURE() << "evasions differ at ply " << ply << ": "
                              << joinCoordinates(listMoves(board, ply));
        } else {
            board.generateMoves(ply, true);
        }
        const PlyMoveList& list = board.plyLists[ply];
        long long nodes = 0;
        for (int i = 0; i < list.count; ++i) {
            board.makeMove(list.moves[i]);
            if (inCheck || board.isPositionLegal()) nodes += walk(depth - 1, ply + 1);
            board.unmakeMove();
        }
        return nodes;
    }
};

// Node budget per position: the 32-bit build runs emulated and the checked
// builds verify every make and unmake from scratch.
long long perftBudget() {
#ifdef TAVI_CHECK_INVARIANTS
    return 10000;
#else
    return std::string(TAVI_EMULATOR).empty() ? 60000 : 12000;
#endif
}

void runPerftFile(const std::string& path, int& positions, int& checkNodes) {
    const std::vector<testdata::PerftCase> lines = testdata::readPerftCases(path);
    ASSERT_FALSE(lines.empty()) << path;
    for (const testdata::PerftCase& line : lines) {
        int depth = 0;
        long long expected = 0;
        for (const auto& [d, count] : line.counts) {
            const long long leaves = static_cast<long long>(count);
            if (leaves <= perftBudget() && d > depth) {
                depth = d;
                expected = leaves;
            }
        }
        if (depth == 0) continue;
        SCOPED_TRACE(line.fen);
        ASSERT_TRUE(setupPosition(line.fen));
        Board& board = getBoard();
        ASSERT_TRUE(board.checkInvariants());
        Walker walker{board};
        EXPECT_EQ(walker.walk(depth, 0), expected) << "depth " << depth;
        ++positions;
        checkNodes += walker.checkNodes;
    }
}

}  // namespace

TEST(Perft, SuitePositionsWithEvasionOracle) {
    int positions = 0, checkNodes = 0;
    runPerftFile(std::string(TAVI_DATA_DIR) + "/perftsuite.epd", positions, checkNodes);
    runPerftFile(std::string(TAVI_DATA_DIR) + "/perft-extra.epd", positions, checkNodes);
    EXPECT_GT(positions, 100);
    EXPECT_GT(checkNodes, 500);  // the oracle really ran
    startPosition();
}

TEST(Perft, StartPositionCounts) {
    Board& board = startPosition();
    Walker walker{board};
    EXPECT_EQ(walker.walk(1, 0), 20);
    EXPECT_EQ(walker.walk(2, 0), 400);
    EXPECT_EQ(walker.walk(3, 0), 8902);
}

// ---- Evasions ----

namespace {

// The position is in check; its evasions come in the expected order and are
// exactly its legal moves.
void expectEvasions(const char* fen, const char* expected) {
    SCOPED_TRACE(fen);
    ASSERT_TRUE(setupPosition(fen));
    Board& board = getBoard();
    ASSERT_TRUE(board.inCheck(board.sideToMove));
    board.generateEvasions(0);
    const std::vector<Move> evasions = listMoves(board, 0);
    EXPECT_EQ(joinCoordinates(evasions), expected);
    EXPECT_EQ(sortedWords(evasions), sortedWords(legalByFilter(board, 1)));
}

}  // namespace

TEST(Evasions, SpecialCases) {
    struct Case {
        const char* fen;
        const char* expected;  // evasions in generation order
    } cases[] = {
        // Double check: king moves only, though the knight could take the rook.
        {"4k3/8/8/8/8/5n2/8/r3K2N w - - 0 1", "e1f2 e1e2"},
        // A rook checks along the rank: no step back along it; capture of the
        // unprotected rook next to the king.
        {"8/8/8/8/8/8/8/r3K2k w - - 0 1", "e1f2 e1e2 e1d2"},
        {"7k/8/8/8/8/8/8/3rK3 w - - 0 1", "e1d1 e1f2 e1e2"},
        // A pawn checks: the king may step away along the pawn's diagonal.
        {"7k/8/8/3p4/4K3/8/8/8 w - - 0 1", "e4f3 e4e3 e4d3 e4f4 e4d4 e4f5 e4e5 e4d5"},
        // A knight checks: king moves and captures of the knight only.
        {"7k/8/8/8/8/3n4/8/R3K3 w - - 0 1", "e1f1 e1d1 e1e2 e1d2"},
        {"7k/8/8/8/8/3n4/8/3QK3 w - - 0 1", "e1f1 e1e2 e1d2 d1d3"},
        // A piece pinned along the file cannot capture a checking knight.
        {"4r2k/8/8/8/8/3n4/4B3/4K3 w - - 0 1", "e1f1 e1d1 e1d2"},
        // c7-c5 checks the king on b4: both unpinned pawns take en passant.
        {"4k3/8/8/1PpP4/1K6/8/8/8 w - c6 0 1", "b4c3 b4b3 b4a3 b4c4 b4a4 b4c5 b4a5 b5c6 d5c6"},
        // No en-passant square: no en-passant reply to a checking pawn.
        {"7k/pP6/1K6/8/8/8/8/8 w - - 0 1", "b6c5 b6b5 b6a5 b6c6 b6a6 b6c7 b6a7"},
        // A check along the 8th rank blocked by promotions, queen first.
        {"r5K1/3P4/8/8/8/8/8/7k w - - 0 1", "g8h7 g8g7 g8f7 d7d8q d7d8r d7d8n d7d8b"},
        // Mate: empty list.
        {"7k/8/8/8/8/8/5PPP/r5K1 w - - 0 1", ""},
        // En passant that uncovers a line to the king is dropped.
        {"8/b7/8/1Pp5/3K4/8/8/4k3 w - c6 0 1", "d4e3 d4d3 d4c3 d4e4 d4c4 d4e5 d4d5"},
        // Black to move: mirrored orders.
        {"8/8/8/3k4/1pPp4/8/8/4K3 b - c3 0 1", "d5c6 d5d6 d5e6 d5c5 d5e5 d5c4 d5e4 d4c3 b4c3"},
    };
    for (const Case& c : cases) expectEvasions(c.fen, c.expected);
}

// Positions set up from FEN can hold a check along a line through the
// en-passant square: the en-passant capture blocks it, unless taking the pawn
// opens another line to the king.
TEST(Evasions, EnPassantCaptureInterposes) {
    struct Case {
        const char* fen;
        const char* expected;  // evasions in generation order
    } cases[] = {
        // The bishop on f4 checks along e5 d6 c7; c5xd6 blocks it.
        {"1K6/8/8/2Pp4/5b2/8/8/7k w - d6 0 1", "b8b7 b8a7 b8c8 b8a8 c5d6"},
        {"7K/8/8/5B2/2pP4/8/8/1k6 b - d3 0 1", "b1a2 b1b2 b1a1 b1c1 c4d3"},
        // The rook on a6 checks along the rank; c5xd6 would block it but
        // lets the b3 bishop through d5.
        {"8/8/r3K3/2Pp4/8/1b6/8/7k w - d6 0 1", "e6f5 e6e5 e6f7 e6e7 e6d7 c5c6"},
    };
    for (const Case& c : cases) expectEvasions(c.fen, c.expected);
    startPosition();
}

// ---- Stored moves ----

TEST(StoredMoves, PseudoLegalExactlyWhenGenerated) {
    // Moves harvested from many positions are tried in every other position:
    // a stored move is playable exactly when the position generates that word.
    std::vector<std::string> fens;
    for (const testdata::PerftCase& line : testdata::readPerftCases(std::string(TAVI_DATA_DIR) + "/perftsuite.epd"))
        fens.push_back(line.fen);
    fens.push_back("8/b7/8/1Pp5/3K4/8/8/4k3 w - c6 0 1");
    Board& board = getBoard();
    // Stored moves always belong to the side to move (the hash entry records
    // it, killers are kept per ply), so each colour has its own harvest.
    std::set<u32> harvest[3];
    std::vector<std::string> positions;
    for (const std::string& fen : fens) {
        ASSERT_TRUE(setupPosition(fen)) << fen;
        for (const Move& m : generatedMoves()) harvest[board.sideToMove].insert(m.word);
        positions.push_back(fen);
        // Children after double steps carry an en-passant square.
        for (const Move& m : legalByFilter(board, 0)) {
            if (!m.isDoublePush()) continue;
            board.makeMove(m);
            board.generateMoves(1, true);
            for (const Move& reply : listMoves(board, 1)) harvest[board.sideToMove].insert(reply.word);
            board.unmakeMove();
        }
    }
    int accepted = 0;
    for (std::size_t p = 0; p < positions.size(); ++p) {
        ASSERT_TRUE(setupPosition(positions[p]));
        std::vector<Move> moves = generatedMoves();
        std::set<u32> own;
        for (const Move& m : moves) own.insert(m.word);
        for (u32 word : harvest[board.sideToMove]) {
            Move m(word);
            bool pseudo = board.sideToMove == WHITE ? board.isPseudoLegalWhite(m) != 0
                                                    : board.isPseudoLegalBlack(m) != 0;
            bool generated = own.count(word) != 0;
            accepted += pseudo;
            if (pseudo != generated) {
                ADD_FAILURE() << positions[p] << " " << m.toCoordinates() << " flags "
                              << (word >> 24) << " pseudo " << pseudo << " generated " << generated;
                return;
            }
        }
    }
    EXPECT_GT(accepted, 1000);
    startPosition();
}

TEST(StoredMoves, ChangedPositionsFail) {
    // Castling fails once a path square is attacked or blocked or the right is gone.
    const Move castle = Move::make(E1, G1, KING, 0, MOVE_CASTLING);
    struct Case {
        const char* fen;
        int expected;
    } castles[] = {
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", 1},
        {"4k3/8/8/8/8/8/8/4K2R w Q - 0 1", 0},
        {"4k3/8/8/8/8/8/8/4KN1R w K - 0 1", 0},
        {"4kr2/8/8/8/8/8/8/4K2R w K - 0 1", 0},
        {"4k1r1/8/8/8/8/8/8/4K2R w K - 0 1", 0},
        {"4r1k1/8/8/8/8/8/8/4K2R w K - 0 1", 0},
    };
    Board& board = getBoard();
    for (const Case& c : castles) {
        ASSERT_TRUE(setupPosition(c.fen));
        EXPECT_EQ(board.isPseudoLegalWhite(castle), c.expected) << c.fen;
    }
    // A rook move fails once a piece stands between.
    ASSERT_TRUE(setupPosition("4k3/8/8/8/8/8/8/R3K3 w - - 0 1"));
    EXPECT_EQ(board.isPseudoLegalWhite(Move::make(A1, A5, ROOK)), 1);
    ASSERT_TRUE(setupPosition("4k3/8/8/8/8/p7/8/R3K3 w - - 0 1"));
    EXPECT_EQ(board.isPseudoLegalWhite(Move::make(A1, A5, ROOK)), 0);
    // A knight move needs the knight and an empty (or the stored captured) target.
    ASSERT_TRUE(setupPosition("4k3/8/8/8/8/5p2/8/4K1N1 w - - 0 1"));
    EXPECT_EQ(board.isPseudoLegalWhite(Move::make(G1, F3, KNIGHT)), 0);
    EXPECT_EQ(board.isPseudoLegalWhite(Move::make(G1, F3, KNIGHT, PAWN, MOVE_CAPTURE)), 1);
    EXPECT_EQ(board.isPseudoLegalWhite(Move::make(G1, F3, KNIGHT, BISHOP, MOVE_CAPTURE)), 0);
    // An en-passant move fails when the en-passant square moved on.
    const Move ep = Move::make(E5, D6, PAWN, PAWN, MOVE_PAWN | MOVE_EN_PASSANT);
    ASSERT_TRUE(setupPosition("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1"));
    EXPECT_EQ(board.isPseudoLegalWhite(ep), 1);
    ASSERT_TRUE(setupPosition("4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1"));
    EXPECT_EQ(board.isPseudoLegalWhite(ep), 0);
    // Black mirror.
    ASSERT_TRUE(setupPosition("r3k3/8/8/8/8/8/8/4K3 b q - 0 1"));
    EXPECT_EQ(board.isPseudoLegalBlack(Move::make(E8, C8, KING, 0, MOVE_CASTLING)), 1);
    EXPECT_EQ(board.isPseudoLegalBlack(Move::make(E8, G8, KING, 0, MOVE_CASTLING)), 0);
    startPosition();
}
