#include <gtest/gtest.h>

#include <random>

#include "position/move_making.h"
#include "position/notation.h"
#include "position/tables.h"
#include "position_helpers.h"
#include "search/move_picker.h"

using testhelp::PositionFields;
using testhelp::ScratchKeys;
using testhelp::boardAt;
using testhelp::legalMoves;
using testhelp::play;

namespace {

// Every generated move (evasions in check) of the current node: make, check the
// keys against their from-scratch values and the invariants, unmake, compare
// every field with the state before. The null move likewise.
void checkEveryMoveOfNode(Board& b, int ply, const std::string& where) {
    const bool inCheck = b.inCheck(b.sideToMove);
    if (inCheck) {
        b.generateEvasions(ply);
    } else {
        b.generateMoves(ply, true);
    }
    const PlyMoveList& list = b.plyLists[ply];
    const PositionFields before(b);
    for (int i = 0; i < list.count; ++i) {
        const Move m = list.moves[i];
        b.makeMove(m);
        const ScratchKeys scratch(b);
        ASSERT_EQ(b.hashKey, scratch.key) << where << " " << m.toCoordinates();
        ASSERT_EQ(b.hashLock, scratch.lock) << where << " " << m.toCoordinates();
        ASSERT_EQ(b.pawnKey, scratch.pawnKey) << where << " " << m.toCoordinates();
        ASSERT_EQ(b.pawnLock, scratch.pawnLock) << where << " " << m.toCoordinates();
        ASSERT_TRUE(b.checkInvariants()) << where << " " << m.toCoordinates();
        ASSERT_EQ(b.historyLength, before.historyLength + 1);
        b.unmakeMove();
        ASSERT_TRUE(PositionFields(b) == before) << where << " " << m.toCoordinates();
    }
    if (inCheck) return;
    b.makeMove(Move());
    ASSERT_EQ(b.hashKey, before.hashKey ^ NULL_MOVE_KEY) << where;
    ASSERT_EQ(b.hashLock, before.hashLock) << where;
    ASSERT_EQ(b.sideToMove, before.sideToMove ^ 3) << where;
    ASSERT_EQ(b.epSquare, 0) << where;
    ASSERT_EQ(b.fiftyMoveCounter, std::min(before.fiftyMoveCounter + 1, 255)) << where;
    b.unmakeMove();
    ASSERT_TRUE(PositionFields(b) == before) << where << " null move";
}

}  // namespace

TEST(MakeMove, UnmakeRestoresEveryFieldAlongRandomPlayouts) {
    std::mt19937 random(20261215);
    for (const std::string& fen : testhelp::perftFens()) {
        Board& b = boardAt(fen);
        const int base = b.historyLength;
        for (int ply = 0; ply < 24; ++ply) {
            checkEveryMoveOfNode(b, ply, fen + " ply " + std::to_string(ply));
            if (HasFatalFailure()) return;
            const std::vector<Move> moves = legalMoves(b, ply);
            if (moves.empty()) break;
            b.makeMove(moves[random() % moves.size()]);
        }
        while (b.historyLength > base) b.unmakeMove();
        const ScratchKeys scratch(b);
        EXPECT_EQ(b.hashKey, scratch.key) << fen;
    }
}

TEST(MakeMove, NullMoveFlipsTheKeyOnly) {
    Board& b = boardAt("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    play(b, "e2e4");
    ASSERT_EQ(b.epSquare, sq::E3);
    const PositionFields before(b);
    b.makeMove(Move());
    EXPECT_EQ(b.sideToMove, WHITE);
    EXPECT_EQ(b.epSquare, 0);
    EXPECT_EQ(b.fiftyMoveCounter, 1);
    EXPECT_EQ(b.hashKey, before.hashKey ^ 0xCCAFFECCu);
    EXPECT_EQ(b.hashLock, before.hashLock);
    EXPECT_EQ(b.pawnKey, before.pawnKey);
    EXPECT_EQ(b.irreversibleCount, before.irreversibleCount);
    EXPECT_TRUE(b.gameHistory[b.historyLength - 1].move.isNull());
    b.unmakeMove();
    EXPECT_TRUE(PositionFields(b) == before);
}

TEST(MakeMove, SpecialMovesUpdateTheirFields) {
    struct Case {
        const char* fen;
        const char* move;
        int castling, ep, fifty, irreversible, materialBalance;
    };
    const Case cases[] = {
        // Castling: king and rook move, both white rights go.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 1", "e1g1", 12, 0, 4, 0, 0},
        // A rook captured on its corner takes the opponent's right with it.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 1", "h1h8", 10, 0, 0, 1, 500},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 1", "a1a8", 5, 0, 0, 1, 500},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 1", "a1a2", 13, 0, 4, 0, 0},
        // The double step marks the square passed over.
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 3 1", "e2e4", 0, sq::E3, 0, 1, 100},
        // En passant: no capture flag, yet counters reset and the pawn goes.
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 7 1", "e5d6", 0, 0, 0, 1, 100},
        // A knight promotion of the last pawn: +225 and the pawn bit cleared.
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 7 1", "b7b8n", 0, 0, 0, 1, 325},
        {"1r2k3/P7/8/8/8/8/8/4K3 w - - 7 1", "a7b8q", 0, 0, 0, 1, 950},
    };
    for (const Case& c : cases) {
        Board& b = boardAt(c.fen);
        play(b, c.move);
        EXPECT_EQ(b.castlingRights, c.castling) << c.fen << " " << c.move;
        EXPECT_EQ(b.epSquare, c.ep) << c.move;
        EXPECT_EQ(b.fiftyMoveCounter, c.fifty) << c.move;
        EXPECT_EQ(b.irreversibleCount, c.irreversible) << c.move;
        EXPECT_EQ(b.pieceCounters.materialBalance, c.materialBalance) << c.move;
        EXPECT_TRUE(b.checkInvariants()) << c.move;
    }

    Board& b = boardAt("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 1");
    play(b, "e1g1");
    EXPECT_EQ(b.whiteKingSquare, sq::G1);
    EXPECT_EQ(b.wRooks, bitMask[sq::A1] | bitMask[sq::F1]);
    EXPECT_EQ(b.whiteCastled, 1);
    play(b, "e8c8");
    EXPECT_EQ(b.bKing, bitMask[sq::C8]);
    EXPECT_EQ(b.bRooks, bitMask[sq::D8] | bitMask[sq::H8]);
    EXPECT_EQ(b.blackCastled, 1);
    b.unmakeMove();
    EXPECT_EQ(b.blackCastled, 0);
    EXPECT_EQ(b.blackKingSquare, sq::E8);

    boardAt("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    play(b, "b7b8n");
    EXPECT_EQ(b.pieceCounters.pieceCount[PAWN], 0);
    EXPECT_EQ(b.pieceCounters.pieceCount[KNIGHT], 1);
    EXPECT_EQ(b.pieceCounters.whiteSignature, signatureBit[KNIGHT]);
    EXPECT_EQ(b.wKnights, bitMask[sq::B8]);
    EXPECT_EQ(b.wPawns, 0u);

    boardAt("4k3/8/8/3pP3/8/8/8/4K3 w - d6 7 1");
    play(b, "e5d6");
    EXPECT_EQ(b.bPawns, 0u);
    EXPECT_EQ(b.pieceCounters.blackTotal, 1);
    EXPECT_EQ(b.pieceCounters.blackSignature, 0);
    play(b, "e8d7");
    EXPECT_EQ(b.epSquare, 0);
}

TEST(MakeMove, FiftyMoveCounterSaturatesAndKeepsTheOtherFields) {
    Board& b = boardAt("r3k3/7n/8/8/8/8/8/4K3 w q - 254 1");
    play(b, "e1d1");
    EXPECT_EQ(b.fiftyMoveCounter, 255);
    play(b, "h7g5");
    EXPECT_EQ(b.fiftyMoveCounter, 255);
    b.makeMove(Move());
    EXPECT_EQ(b.fiftyMoveCounter, 255);
    EXPECT_EQ(b.castlingRights, CASTLE_BQ);
    b.unmakeMove();
    b.unmakeMove();
    EXPECT_EQ(b.fiftyMoveCounter, 255);
    EXPECT_EQ(b.castlingRights, CASTLE_BQ);
    EXPECT_EQ(b.epSquare, 0);
    b.unmakeMove();
    EXPECT_EQ(b.fiftyMoveCounter, 254);
}

TEST(MakeMove, RepetitionCountsCyclesSinceTheLastIrreversibleMove) {
    Board& b = boardAt("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    EXPECT_EQ(b.repetitionCount(), 0);
    for (const char* m : cycle) play(b, m);
    EXPECT_EQ(b.repetitionCount(), 1);
    for (const char* m : cycle) play(b, m);
    EXPECT_EQ(b.repetitionCount(), 2);
    play(b, "e2e4");
    EXPECT_EQ(b.repetitionCount(), 0);
    play(b, "g8f6");
    play(b, "g1f3");
    play(b, "f6g8");
    play(b, "f3g1");
    EXPECT_EQ(b.repetitionCount(), 1);

    // Both kings walk a triangle: the same position with the same side to move.
    boardAt("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    for (const char* m : {"e1d1", "e8d8", "d1d2", "d8d7", "d2e1", "d7e8"}) play(b, m);
    EXPECT_EQ(b.repetitionCount(), 1);
    // Reached through one null move, it carries the null-move key and is no repetition.
    boardAt("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    for (const char* m : {"e1d1", "e8d8", "d1d2", "d8e8", "d2e1"}) play(b, m);
    b.makeMove(Move());
    EXPECT_EQ(b.repetitionCount(), 0);
}

TEST(MakeMove, SetupBaseBoundsUnmakeAndRepetition) {
    // Key-history entries left by an earlier game lie below the new set-up.
    Board& b = boardAt("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8"}) play(b, m);
    boardAt("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 4 3");
    ASSERT_EQ(b.historyLength, 2);
    ASSERT_EQ(b.setupBase(), 2);
    EXPECT_EQ(b.repetitionCount(), 0);
    EXPECT_TRUE(b.lastMove().isNull());

    const PositionFields before(b);
    b.unmakeMove();
    EXPECT_TRUE(PositionFields(b) == before);

    play(b, "g1f3");
    EXPECT_EQ(b.lastMove().toCoordinates(), "g1f3");
    for (const char* m : {"g8f6", "f3g1", "f6g8"}) play(b, m);
    EXPECT_EQ(b.repetitionCount(), 1);
    for (int i = 0; i < 6; ++i) b.unmakeMove();
    EXPECT_TRUE(PositionFields(b) == before);
}

TEST(MakeMove, MakeMoveIfLegalWantsTheGeneratedWord) {
    Board& b = boardAt("rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2");
    const PositionFields before(b);
    const Move capture = Move::make(sq::E4, sq::D5, PAWN, PAWN, MOVE_PAWN | MOVE_CAPTURE);
    Move stale = capture;
    stale.setCapturedPiece(KNIGHT);
    EXPECT_EQ(b.makeMoveIfLegal(stale), 0);
    EXPECT_TRUE(PositionFields(b) == before);
    EXPECT_EQ(b.makeMoveIfLegal(Move::make(sq::E4, sq::E6, PAWN, 0, MOVE_PAWN)), 0);
    EXPECT_EQ(b.makeMoveIfLegal(capture), 1);
    EXPECT_EQ(b.historyLength, before.historyLength + 1);
    b.unmakeMove();
    EXPECT_TRUE(PositionFields(b) == before);
    EXPECT_EQ(b.plyLists[0].count, 31);  // list 0 holds the moves of the start of the call

    // Pseudo-legal but leaving the king attacked: refused, nothing changed.
    boardAt("4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1");
    const PositionFields pinned(b);
    EXPECT_EQ(b.makeMoveIfLegal(Move::make(sq::E2, sq::D2, ROOK)), 0);
    EXPECT_TRUE(PositionFields(b) == pinned);
    EXPECT_EQ(b.makeMoveIfLegal(Move::make(sq::E2, sq::E7, ROOK, ROOK, MOVE_CAPTURE)), 1);
    b.unmakeMove();
    EXPECT_TRUE(PositionFields(b) == pinned);
}

namespace {

// FNV-1a over the four keys after every legal move of a two-ply walk.
void foldKeys(Board& b, int depth, int ply, u32& h) {
    auto fold = [&h](u32 x) {
        for (int i = 0; i < 4; ++i) h = (h ^ ((x >> (8 * i)) & 0xFF)) * 16777619u;
    };
    for (const Move& m : legalMoves(b, ply)) {
        b.makeMove(m);
        fold(b.hashKey);
        fold(b.hashLock);
        fold(b.pawnKey);
        fold(b.pawnLock);
        if (depth > 1) foldKeys(b, depth - 1, ply + 1, h);
        b.unmakeMove();
    }
}

}  // namespace

// The same value in the 64-bit and the 32-bit build: keys and the move order
// behind them do not depend on the word size.
TEST(MakeMove, KeysAlongWalksAreTheSameOnEveryTarget) {
    u32 h = 2166136261u;
    for (const std::string& fen : testhelp::perftFens()) {
        Board& b = boardAt(fen);
        foldKeys(b, 2, 0, h);
    }
    EXPECT_EQ(h, 2303095912u);
}

TEST(MakeMove, AFullGameRecordTakesNoFurtherMove) {
    Board& b = boardAt("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
    while (b.historyHasRoom()) b.makeMove(Move());
    ASSERT_EQ(b.historyLength, GAME_RECORD_SIZE);
    b.generateMoves(0, true);
    const PositionFields before(b);
    const Move rookMove = Move::make(sq::H1, sq::H5, ROOK);
    EXPECT_EQ(b.makeMoveIfLegal(rookMove), 0);
    EXPECT_EQ(rookMove.toSan(b), "ILLEGAL");
    int error = -1;
    EXPECT_TRUE(parseSAN("Rh5", error, b).isNull());
    EXPECT_EQ(error, 2);
    EXPECT_TRUE(PositionFields(b) == before);
    while (b.historyLength > b.setupBase()) b.unmakeMove();
    EXPECT_EQ(b.historyLength, 0);
}

#ifdef TAVI_CHECK_INVARIANTS
// Debug and sanitizer builds stop at a broken precondition of make, unmake
// and the move picker before it can corrupt the position.
TEST(MakeMoveDeathTest, BrokenPreconditionsStopTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Board& b = boardAt("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    const Move e2e4 = Move::make(sq::E2, sq::E4, PAWN, 0, MOVE_PAWN | MOVE_DOUBLE_PUSH);
    // Made for the side that is not to move.
    EXPECT_DEATH(move_making::makeMoveFor<BLACK>(b, Move()), "check failed");
    // Taken back to a position saved two moves before.
    EXPECT_DEATH(
        {
            const move_making::SavedPosition saved = move_making::savePosition(b);
            b.makeMove(e2e4);
            b.makeMove(Move());
            move_making::unmakeToSaved<BLACK>(b, Move(), saved);
        },
        "check failed");
    // A picker that starts with the table move while the side to move is in check.
    boardAt("4k3/8/8/8/8/8/4r3/4K3 w - - 0 1");
    EXPECT_DEATH(MovePicker(&b, 1, Move(), MovePicker::START), "check failed");
    // A capture that reaches the quiet stage without its exchange value.
    boardAt("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
    EXPECT_DEATH(
        {
            MovePicker picker(&b, 1, Move(), MovePicker::QUIETS);
            generateCaptures(b, 1);
            b.plyLists[1].scores[0] = SKIP_MARKER - 1;
            picker.nextMove();
        },
        "check failed");
}
#endif
