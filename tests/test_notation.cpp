/*
 * Checks how moves become text and back, with the engine's own move generator as the source of
 * moves. `generated` picks a move out of ply list 0 by its coordinate text, and `sanOf` writes its
 * SAN while making sure writing changes nothing in the position. `checkRoundTrip` walks every
 * legal move to a small depth and parses each move's own SAN back to the same move. The table
 * tests then pin exact SAN output, `parseSAN`'s error codes, coordinate text and the
 * character-class predicates.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "position/notation.h"
#include "position_helpers.h"

using testhelp::PositionFields;
using testhelp::boardAt;
using testhelp::legalMoves;
using testhelp::play;

namespace {

// The generated move with these coordinates ("e7e8q"), legal or not.
Move generated(Board& b, const std::string& coordinates) {
    // The list holds pseudo-legal moves, so a move that leaves the own king in check is found too;
    // the SAN writer cases need exactly such moves.
    b.generateMoves(0, true);
    for (int i = 0; i < b.plyLists[0].count; ++i)
        if (b.plyLists[0].moves[i].toCoordinates() == coordinates) return b.plyLists[0].moves[i];
    ADD_FAILURE() << "not generated: " << coordinates;
    // On a miss the test is marked failed but goes on with the null move, so the later
    // expectations still run and report.
    return Move();
}

std::string sanOf(Board& b, const std::string& coordinates) {
    const Move m = generated(b, coordinates);
    const PositionFields before(b);
    const std::string text = m.toSan(b);
    // Writing SAN must not change the position: every field compared by `PositionFields` has to be
    // the same as before.
    EXPECT_TRUE(PositionFields(b) == before) << coordinates;
    return text;
}

// Every legal move of the node must come back from its own SAN text.
void checkRoundTrip(Board& b, int depth, const std::string& fen) {
    const std::vector<Move> moves = legalMoves(b);
    // Ply list 0 is filled with this node's moves just before `toSan` and `parseSAN` run over
    // them.
    b.generateMoves(0, true);
    for (const Move& m : moves) {
        const std::string san = m.toSan(b);
        int error = -1;
        const Move back = parseSAN(san, error, b);
        // Each move's own text has to parse as found; any other code means the reader rejected or
        // could not tell apart what the writer produced.
        ASSERT_EQ(error, SAN_FOUND) << fen << " " << m.toCoordinates() << " " << san;
        ASSERT_TRUE(back.sameWord(m)) << fen << " " << m.toCoordinates() << " " << san;
    }
    if (depth <= 1) return;
    // Walks on from the saved `moves` vector, not from ply list 0, because each child refills that
    // list.
    for (const Move& m : moves) {
        b.makeMove(m);
        checkRoundTrip(b, depth - 1, fen);
        b.unmakeMove();
        // An `ASSERT` in a child returns only from that call; without this check the walk would go
        // on after the first fatal failure.
        if (::testing::Test::HasFatalFailure()) return;
    }
    // The children left ply list 0 holding their own moves, so it is filled again for this node
    // before the walk returns.
    b.generateMoves(0, true);
}

}  // namespace

TEST(Notation, SanRoundTripOverShallowWalks) {
    for (const std::string& fen : testhelp::perftFens()) {
        Board& b = boardAt(fen);
        checkRoundTrip(b, 2, fen);
        // Stops at the first failing position, so one bad walk does not flood the output.
        if (HasFatalFailure()) return;
    }

}

TEST(Notation, SanWriter) {
    struct Case {
        const char* fen;
        const char* move;
        const char* san;
    };
    const Case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", "O-O"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", "O-O-O"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8", "O-O"},
        {"3r4/4P3/8/8/8/8/8/k3K3 w - - 0 1", "e7d8q", "exd8=Q"},
        {"3r4/4P3/8/k7/8/8/8/4K3 w - - 0 1", "e7d8q", "exd8=Q+"},
        {"3r4/4P3/8/k7/8/8/8/4K3 w - - 0 1", "e7d8n", "exd8=N"},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "b1d2", "Nbd2"},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "f3d2", "Nfd2"},
        {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "a1a3", "R1a3"},
        {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "a5a3", "R5a3"},
        {"6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", "Ra8#"},
        {"6k1/5pp1/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", "Ra8+"},
        {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1", "a1b2", "Qa1b2"},
        {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1", "c1b2", "Qcb2"},
        {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1", "a3b2", "Q3b2"},
        {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", "e5d6", "exd6"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4", "e4"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "g1f3", "Nf3"},
        // A pawn capture that exposes the own king, and a piece move that does.
        {"4r1k1/8/8/8/8/3p4/4P3/4K3 w - - 0 1", "e2d3", "ILLEGAL (CHECKED)"},
        {"4r1k1/8/8/8/8/8/4N3/4K3 w - - 0 1", "e2c3", "ILLEGAL"},
    };
    for (const Case& c : cases) {
        Board& b = boardAt(c.fen);
        EXPECT_EQ(sanOf(b, c.move), c.san) << c.fen << " " << c.move;
    }
    // The null move writes "null" whatever the position.
    EXPECT_EQ(Move().toSan(getBoard()), "null");
}

TEST(Notation, SanReader) {
    struct Case {
        const char* fen;
        const char* san;
        int error;
        const char* move;  // coordinates when found
    };
    const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const char* afterE4D5 = "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2";
    const char* castles = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    const char* queens = "4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1";
    // Error codes as these cases use them: 0 found, 1 syntax error, 2 no such legal move, 3
    // ambiguous. A move that exposes the own king counts as no such move (2), like "exd3" here.
    const Case cases[] = {
        {start, "Nf3", 0, "g1f3"},
        {start, "Nxf3", 0, "g1f3"},  // the "x" is not checked
        {start, "Ng1f3", 0, "g1f3"},
        {start, "Nf3??", 0, "g1f3"},
        {start, "e4", 0, "e2e4"},
        {start, "Pe4", 0, "e2e4"},
        {start, "e4+", 0, "e2e4"},
        {afterE4D5, "exd5", 0, "e4d5"},
        {afterE4D5, "ed5", 0, "e4d5"},
        {"1k6/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8=Q+", 0, "e7e8q"},
        {"1k6/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8=N", 0, "e7e8n"},
        {castles, "O-O-O!?", 0, "e1c1"},
        {castles, "O-O", 0, "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O-O", 0, "e8c8"},
        {"4k3/8/8/8/8/8/8/5K1R w - - 0 1", "O-O", 0, "f1g1"},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "Kg1", 0, "e1g1"},
        {queens, "Qa1b2", 0, "a1b2"},
        {queens, "Qcb2", 0, "c1b2"},
        {queens, "Q3b2", 0, "a3b2"},
        // Syntax errors.
        {"1k6/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8Q", 1, nullptr},
        {castles, "0-0", 1, nullptr},
        {castles, "0-0-0", 1, nullptr},
        {castles, "O-", 1, nullptr},
        {start, "", 1, nullptr},
        {start, "N", 1, nullptr},
        {start, "!!", 1, nullptr},
        {start, "Nf", 1, nullptr},
        {start, "Zf3", 1, nullptr},
        {start, "Ngg1f3", 1, nullptr},
        {start, "Nf9", 1, nullptr},
        {start, "xf3", 1, nullptr},
        // No such move, and ambiguous ones.
        {start, "Ke3", 2, nullptr},
        {start, "Bf3", 2, nullptr},
        {"4r1k1/8/8/8/8/3p4/4P3/4K3 w - - 0 1", "exd3", 2, nullptr},
        {"4r1k1/8/8/8/8/8/4N3/4K3 w - - 0 1", "Nc3", 2, nullptr},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "Nd2", 3, nullptr},
        {queens, "Qb2", 3, nullptr},
        {queens, "Qab2", 3, nullptr},
        {queens, "Q1b2", 3, nullptr},
        {"1k6/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8", 3, nullptr},
    };
    for (const Case& c : cases) {
        Board& b = boardAt(c.fen);
        const PositionFields before(b);
        int error = -1;
        const Move m = parseSAN(c.san, error, b);
        EXPECT_EQ(error, c.error) << c.fen << " " << c.san;
        // Parsing must leave the position untouched, whether it succeeds or fails.
        EXPECT_TRUE(PositionFields(b) == before) << c.san;
        if (c.move) {
            EXPECT_EQ(m.toCoordinates(), c.move) << c.san;
        } else {
            // When the parse fails, the returned move is the null move.
            EXPECT_TRUE(m.isNull()) << c.san;
        }
    }
}

TEST(Notation, CoordinatesAndCharacterClasses) {
    Board& b = boardAt("1k6/4P3/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(generated(b, "e7e8q").toCoordinates(), "e7e8q");
    EXPECT_EQ(generated(b, "e7e8n").toCoordinates(), "e7e8n");
    EXPECT_EQ(generated(b, "e1d2").toCoordinates(), "e1d2");
    // The null move prints as "a8a8", both in `toCoordinates` and through `operator<<`.
    EXPECT_EQ(Move().toCoordinates(), "a8a8");
    std::ostringstream out;
    out << generated(b, "e7e8r") << ' ' << Move();
    EXPECT_EQ(out.str(), "e7e8r a8a8");

    // Mixes characters just outside each class: '0' and '9' are no rank digits, 'i' no file
    // letter, lowercase 'b', 'k', 'x' and '=' no piece letters, and neither K nor P can be
    // promoted to.
    const std::string all = "0189aehiBKNPQRbkx=";
    std::string ranks, files, pieces, promotions;
    for (char c : all) {
        if (isRankDigit(c)) ranks += c;
        if (isFileLetter(c)) files += c;
        if (isPieceLetter(c)) pieces += c;
        if (isPromotionLetter(c)) promotions += c;
    }
    EXPECT_EQ(ranks, "18");
    EXPECT_EQ(files, "aehb");
    EXPECT_EQ(pieces, "BKNPQR");
    EXPECT_EQ(promotions, "BNQR");
}
