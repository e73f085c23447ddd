// The Board record, its tables, set-up, queries, attack tests and debug views.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board_fixtures.h"
#include "position_helpers.h"
#include "position/board.h"
#include "position/tables.h"

namespace {

using namespace sq;

// Builds a bitboard by OR-ing each square's mask; bitMask must already be filled, which the tests
// ensure by setting up a position first, and a repeated square changes nothing.
u64 squares(std::initializer_list<int> list) {
    u64 set = 0;
    for (int s : list) set |= bitMask[s];
    return set;
}

// Attack set by walking rays over the plain occupancy.
u64 rayAttacks(int s, u64 occupancy, bool diagonal) {
    // Steps along each of four directions until leaving the board, adding every square reached and
    // stopping after the first occupied one, so a blocker of either colour is included. Squares
    // are row times 8 plus file, row 0 at the top; on an empty board a rook's set has 14 squares.
    const int straight[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    const int diag[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    u64 set = 0;
    for (const auto& d : diagonal ? diag : straight) {
        int f = fileOf(s) + d[0], r = rowOf(s) + d[1];
        while (f >= 0 && f < 8 && r >= 0 && r < 8) {
            set |= bitMask[r * 8 + f];
            if (occupancy & bitMask[r * 8 + f]) break;
            f += d[0];
            r += d[1];
        }
    }
    return set;
}

// Feeds standard input for the bitboard view's question.
class FeedInput {
public:
    // input is declared before saved, so it is built first and its buffer exists when cin is
    // switched to it; the old buffer is kept to be put back.
    explicit FeedInput(const std::string& text) : input(text), saved(std::cin.rdbuf(input.rdbuf())) {}
    ~FeedInput() {
        // Restores the console buffer and clears the end-of-input and failure flags that reading
        // may have set, so later reads from cin are not refused.
        std::cin.rdbuf(saved);
        std::cin.clear();
    }

private:
    std::istringstream input;
    std::streambuf* saved;
};

// The board print: the header, then each rank's row (rank 8 first), each
// line followed by the separator row.
std::string boardPrint(const std::string& header, const std::vector<std::string>& rows) {
    // Expected printBoard text: the column letters and the header on one line, then the separator,
    // then each rank row followed by its own separator.
    const std::string sep = "  |-+-+-+-+-+-+-+-|\n";
    std::string text = "   A B C D E F G H    " + header + "\n" + sep;
    for (const std::string& row : rows) text += row + "\n" + sep;
    return text;
}

}  // namespace

TEST(BitOperations, ScansAndCounts) {
    startPosition();  // builds the tables
    // An empty set scans to 64, one past the last square, while the 16-bit tables mark the empty
    // pattern with 255; 0x8000000100000001 has bits 0, 32 and 63, hence a count of 3.
    EXPECT_EQ(lastBit(0), 64);
    EXPECT_EQ(firstBit(0), 64);
    for (int s : {0, 1, 31, 32, 33, 63}) {
        EXPECT_EQ(firstBit(bitMask[s]), s);
        EXPECT_EQ(lastBit(bitMask[s]), s);
    }
    EXPECT_EQ(firstBit(~u64(0)), 0);
    EXPECT_EQ(lastBit(~u64(0)), 63);
    EXPECT_EQ(bitCount(~u64(0)), 64);
    EXPECT_EQ(bitCount(0x8000000100000001ull), 3);
    EXPECT_EQ(highestBit16[0], 255);
    EXPECT_EQ(lowestBit16[0], 255);
    EXPECT_EQ(highestBit16[0x8001], 15);
    EXPECT_EQ(lowestBit16[0x8001], 0);
    EXPECT_EQ(bitsInByte[255], 8);
}

TEST(Tables, EdgeCases) {
    startPosition();
    // rankAttacks is indexed by square and the 8-bit occupancy of its rank: with nothing on the
    // rank, e4 sees the whole rank but itself, and with every square filled, a1 sees only b1.
    EXPECT_EQ(rankAttacks[E4][0], rowMask[rowOf(E4)] & ~bitMask[E4]);
    EXPECT_EQ(rankAttacks[A1][255], bitMask[B1]);
    EXPECT_EQ(fileMobility[E4][0], 7);
    // A8 lies on the eight-square a8-h1 diagonal, giving mobility 7 when it is empty; on the other
    // diagonal it stands alone, so that mobility is 0 for every occupancy.
    EXPECT_EQ(diagMobility45C[A8][0], 7);
    for (int k = 0; k < 256; ++k) EXPECT_EQ(diagMobility45AC[A8][k], 0);
    // Full occupancy: only neighbours on each line, no mobility.
    for (int s = 0; s < 64; ++s) {
        EXPECT_EQ(rankAttacks[s][255] | fileAttacks[s][255] | diagAttacks45C[s][255] |
                      diagAttacks45AC[s][255],
                  kingAttacks[s]);
        EXPECT_EQ(rankMobility[s][255] + fileMobility[s][255] + diagMobility45C[s][255] +
                      diagMobility45AC[s][255],
                  0);
    }
    // Squares on no common line get direction 0 and nothing between; between leaves out both end
    // squares, is the same either way round, and is empty for neighbours such as e1 and f1.
    EXPECT_EQ(direction[B8][H7], 0);
    EXPECT_EQ(between[B8][H7], 0u);
    EXPECT_EQ(direction[A8][H1], LINE_DIAG9);
    EXPECT_EQ(between[A8][H1], squares({B7, C6, D5, E4, F3, G2}));
    EXPECT_EQ(direction[H8][A1], LINE_DIAG7);
    EXPECT_EQ(between[H8][A1], squares({G7, F6, E5, D4, C3, B2}));
    EXPECT_EQ(between[A1][H8], between[H8][A1]);
    EXPECT_EQ(direction[E1][E8], LINE_FILE);
    EXPECT_EQ(direction[A1][H1], LINE_ROW);
    EXPECT_EQ(between[E1][G1], bitMask[F1]);
    EXPECT_EQ(between[E1][F1], 0u);
    // Pawn attacks from the far rank are empty, and an edge pawn on a2 attacks a single square.
    EXPECT_EQ(whitePawnAttacks[A8], 0u);
    EXPECT_EQ(blackPawnAttacks[H1], 0u);
    EXPECT_EQ(whitePawnAttacks[A2], bitMask[B3]);
    EXPECT_EQ(blackPawnAttacks[E5], squares({D4, F4}));
    EXPECT_EQ(knightAttacks[A8], squares({B6, C7}));
    EXPECT_EQ(kingAttacks[H1], squares({G1, G2, H2}));
    // A passed-pawn span covers the pawn's file and its neighbours ahead of it. Rows 6 and 7 are
    // ranks 2 and 1, so an a2 pawn's span is files a and b from rank 3 up; a pawn on the last rank
    // has no span.
    EXPECT_EQ(passedSpanWhite[E7], squares({D8, E8, F8}));
    EXPECT_EQ(passedSpanWhite[A2], (fileMask[0] | fileMask[1]) & ~rowMask[6] & ~rowMask[7]);
    for (int f = 0; f < 8; ++f) {
        EXPECT_EQ(passedSpanWhite[f], 0u);
        EXPECT_EQ(passedSpanBlack[56 + f], 0u);
    }
    // King distance is the larger of the file and rank gaps: e4 to f6 is max(1, 2) = 2.
    EXPECT_EQ(kingDistance[A1][H8], 7);
    EXPECT_EQ(kingDistance[E4][F6], 2);
    EXPECT_EQ(lightSquares, 0xAA55AA55AA55AA55ull);
    EXPECT_TRUE(lightSquares & bitMask[A8]);
    EXPECT_TRUE(lightSquares & bitMask[H1]);
    EXPECT_TRUE(lightSquares & bitMask[D1]);
    EXPECT_EQ(whiteQueenSidePath, squares({B1, C1, D1}));
    EXPECT_EQ(cornerH8, squares({G8, H8, G7, H7}));
    // Line masks include the square itself: a8's rook lines are the a-file and rank 8, which is
    // row 0.
    EXPECT_EQ(bishopLines[A8], between[A8][H1] | squares({A8, H1}));
    EXPECT_EQ(rookLines[A8], fileMask[0] | rowMask[0]);
    // The rotated maps are permutations that place a8-h1 and a1-h8 in the middle.
    u64 seen90 = 0, seen45 = 0, seen45a = 0;
    // The AND of the three unions is full only if each union is, so each map reaches all 64 bits
    // from 64 squares and is therefore a permutation.
    for (int s = 0; s < 64; ++s) {
        seen90 |= bitMask90[s];
        seen45 |= bitMask45C[s];
        seen45a |= bitMask45AC[s];
    }
    EXPECT_EQ(seen90 & seen45 & seen45a, ~u64(0));
    // a8 maps to 28 and h1 to 35, and a1 and h8 do the same in the other map, so each long
    // diagonal sits in the middle of the 64 bits.
    EXPECT_EQ(rotate45C[A8], 28);
    EXPECT_EQ(rotate45C[H1], 35);
    EXPECT_EQ(rotate45AC[A1], 28);
    EXPECT_EQ(rotate45AC[H8], 35);
    EXPECT_EQ(rotate90[A1], 0);
    EXPECT_EQ(rotate90[H8], 63);
}

TEST(Attacks, SliderLookupsMatchRayWalks) {
    // Rotated-occupancy lookups against plain ray walks, over the suite positions.
    for (const testdata::PerftCase& line : testhelp::readPerftFile("perftsuite.epd")) {
        ASSERT_TRUE(setupPosition(line.fen));
        const Board& board = getBoard();
        const u64 occupancy = board.wPieces | board.bPieces;
        // For every square of every suite position, rook and bishop lookups through the rotated
        // occupancies must equal the ray walks, blockers of either colour included.
        for (int s = 0; s < 64; ++s) {
            ASSERT_EQ(board.rookAttacks(s), rayAttacks(s, occupancy, false)) << line.fen << " " << s;
            ASSERT_EQ(board.bishopAttacks(s), rayAttacks(s, occupancy, true)) << line.fen << " " << s;
            // attackersOf agrees with isAttacked for both colours.
            for (int side : {WHITE, BLACK})
                ASSERT_EQ(board.attackersOf(s, side) != 0, board.isAttacked(s, side));
        }
    }
    // Puts the shared board back to the start for the tests that follow.
    startPosition();
}

TEST(Attacks, ChecksAndLegality) {
    ASSERT_TRUE(setupPosition("4k3/8/8/8/8/8/4r3/4K3 w - - 0 1"));
    Board& board = getBoard();
    EXPECT_TRUE(board.inCheck(WHITE));
    EXPECT_FALSE(board.inCheck(BLACK));
    // The e2 rook reaches both e1 and e3, and the white king on e1 is the only white attacker of
    // e2.
    EXPECT_EQ(board.attackersOf(E1, BLACK), bitMask[E2]);
    EXPECT_EQ(board.attackersOf(E3, BLACK), bitMask[E2]);
    EXPECT_EQ(board.attackersOf(E2, WHITE), bitMask[E1]);
    // Any side code but white means black.
    // Squares only one colour attacks: the rook reaches e3, the king f1.
    for (int side : {0, 7}) {
        EXPECT_TRUE(board.isAttacked(E3, side)) << side;
        EXPECT_FALSE(board.isAttacked(F1, side)) << side;
    }
    // Proves the two squares separate the colours, so the loop above would fail if 0 or 7 were
    // read as white.
    ASSERT_TRUE(board.isAttacked(F1, WHITE) && !board.isAttacked(E3, WHITE));
    // After a move by white the white king must be safe: not so here. The
    // test never looks at the king of the side to move.
    board.sideToMove = BLACK;
    // isPositionLegal judges the king of the side that just moved: with black to move, the white
    // king in check makes the position illegal, while with white to move the same check is
    // allowed.
    EXPECT_FALSE(board.isPositionLegal());
    board.sideToMove = WHITE;
    EXPECT_TRUE(board.isPositionLegal());
    startPosition();
}

TEST(BoardSetup, StartPosition) {
    Board& board = startPosition();
    // Fixed keys for the start position; the second startPosition below must reproduce the same
    // key and lock.
    EXPECT_EQ(board.hashKey, 0x649C3A27u);
    EXPECT_EQ(board.hashLock, 0x7ECE36E2u);
    EXPECT_EQ(board.pawnKey, 0x23F896CBu);
    EXPECT_EQ(board.pawnLock, 0x817AD7D9u);
    const PieceCounters& c = board.pieceCounters;
    // White counts sit at the piece type and black ones seven higher; slots 0, 6, 7 and 13 stay 0
    // here.
    EXPECT_EQ(c.pieceCount[PAWN], 8);
    EXPECT_EQ(c.pieceCount[7 + PAWN], 8);
    for (int type : {KNIGHT, BISHOP, ROOK}) {
        EXPECT_EQ(c.pieceCount[type], 2);
        EXPECT_EQ(c.pieceCount[7 + type], 2);
    }
    EXPECT_EQ(c.pieceCount[QUEEN], 1);
    EXPECT_EQ(c.pieceCount[7 + QUEEN], 1);
    for (int i : {0, 6, 7, 13}) EXPECT_EQ(c.pieceCount[i], 0);
    // Totals include the king, so 16 men for each side.
    EXPECT_EQ(c.whiteTotal, 16);
    EXPECT_EQ(c.blackTotal, 16);
    EXPECT_EQ(c.materialBalance, 0);
    // Signatures hold one bit per non-king type present; with all five types present the value is
    // 31.
    EXPECT_EQ(c.whiteSignature, 31);
    EXPECT_EQ(c.blackSignature, 31);
    // In this numbering e1 is 60 and e8 is 4; a value of 15 holds all four castling rights.
    EXPECT_EQ(board.whiteKingSquare, 60);
    EXPECT_EQ(board.blackKingSquare, 4);
    EXPECT_EQ(board.castlingRights, 15);
    EXPECT_EQ(board.sideToMove, WHITE);
    EXPECT_EQ(board.epSquare, 0);
    EXPECT_EQ(board.historyLength, 0);
    EXPECT_EQ(board.setupBase(), 0);
    EXPECT_TRUE(board.checkInvariants());
    const u32 key = board.hashKey, lock = board.hashLock;
    startPosition();
    EXPECT_EQ(board.hashKey, key);
    EXPECT_EQ(board.hashLock, lock);
}

// A new game and a FEN set-up forget what the game before them left: the
// castled flags, the count of irreversible moves (the age of table entries)
// and the history counters.
TEST(BoardSetup, SetUpForgetsThePlayedGame) {
    // Captureless lambdas convert to plain function pointers, so both set-ups share one table.
    const struct {
        const char* what;
        bool (*setUp)();
    } setUps[] = {
        {"new game", [] { return startPosition().sideToMove == WHITE; }},
        {"FEN set-up", [] { return setupPosition("4k3/8/8/8/8/8/8/4K3 b - - 0 1"); }},
    };
    Board& board = getBoard();
    for (const auto& s : setUps) {
        ASSERT_TRUE(setupPosition("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1"));
        // Castling both ways and a pawn move leave castled flags, an irreversible count and, with
        // the planted counter, history to forget; the assertions make sure there is something to
        // clear before each set-up.
        for (const char* move : {"e1g1", "e8c8", "d2d4"}) testhelp::play(board, move);
        board.historyTable[E2][G1] = 5;
        ASSERT_EQ(board.whiteCastled + board.blackCastled, 2);
        ASSERT_EQ(board.irreversibleCount, 1);
        ASSERT_TRUE(s.setUp()) << s.what;
        EXPECT_EQ(board.whiteCastled, 0) << s.what;
        EXPECT_EQ(board.blackCastled, 0) << s.what;
        EXPECT_EQ(board.irreversibleCount, 0) << s.what;
        int counters = 0;
        // Counts every non-zero history counter; any survivor means the old game leaked into the
        // new one.
        for (const auto& row : board.historyTable)
            for (i32 counter : row) counters += counter != 0;
        EXPECT_EQ(counters, 0) << s.what;
    }
    startPosition();
}

TEST(BoardSetup, SwitchSide) {
    ASSERT_TRUE(setupPosition("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"));
    Board& board = getBoard();
    ASSERT_EQ(board.epSquare, E3);
    const u32 key = board.hashKey, lock = board.hashLock;
    // Switching side drops the en-passant square and regenerates the move list: 30 moves for white
    // after e4, 20 for black.
    board.switchSide();
    EXPECT_EQ(board.sideToMove, WHITE);
    // The en-passant right belonged to black.
    EXPECT_EQ(board.epSquare, 0);
    EXPECT_EQ(board.plyLists[0].count, 30);
    board.switchSide();
    EXPECT_EQ(board.sideToMove, BLACK);
    // Two switches bring the key and lock back to their starting values.
    EXPECT_EQ(board.hashKey, key);
    EXPECT_EQ(board.hashLock, lock);
    EXPECT_EQ(board.plyLists[0].count, 20);
    startPosition();
}

TEST(BoardSetup, MaterialCounters) {
    // Bare kings: the totals count the king, so 1 each, and both signatures are empty.
    ASSERT_TRUE(setupPosition("4k3/8/8/8/8/8/8/4K3 w - - 0 1"));
    const PieceCounters& bare = getBoard().pieceCounters;
    EXPECT_EQ(bare.whiteTotal, 1);
    EXPECT_EQ(bare.blackTotal, 1);
    EXPECT_EQ(bare.whiteSignature, 0);
    EXPECT_EQ(bare.blackSignature, 0);
    EXPECT_EQ(bare.materialBalance, 0);

    ASSERT_TRUE(setupPosition("4k3/pp6/8/8/8/8/8/1NN1K2Q w - - 0 1"));
    PieceCounters c = getBoard().pieceCounters;
    // Knights count 325, queens 950 and pawns 100: 2*325 + 950 - 2*100 = 1400.
    EXPECT_EQ(c.materialBalance, 2 * 325 + 950 - 200);
    EXPECT_EQ(c.whiteSignature, 2 | 16);
    EXPECT_EQ(c.blackSignature, 1);
    c.removeWhite(KNIGHT);
    // The signature marks presence, not number: the bit stays while one knight remains and clears
    // with the second.
    EXPECT_EQ(c.whiteSignature & 2, 2);
    c.removeWhite(KNIGHT);
    EXPECT_EQ(c.whiteSignature & 2, 0);
    c.removeBlack(PAWN);
    c.addBlack(QUEEN);
    EXPECT_EQ(c.blackSignature, 1 | 16);
    // With the knights' 650 gone, trading a black pawn for a black queen moves the balance by +100
    // - 950.
    EXPECT_EQ(c.materialBalance, 2 * 325 + 950 - 200 - 2 * 325 + 100 - 950);
    startPosition();
}

TEST(BoardQueries, SquareContents) {
    Board& board = startPosition();
    int colour = -1, piece = -1;
    // The results come back through the two reference arguments; an empty square gives EMPTY and
    // NO_PIECE, and no piece code for either side.
    board.squareContents(E4, colour, piece);
    EXPECT_EQ(colour, EMPTY);
    EXPECT_EQ(piece, NO_PIECE);
    EXPECT_EQ(board.whitePieceAt(E4), 0);
    EXPECT_EQ(board.blackPieceAt(E4), 0);
    board.squareContents(D1, colour, piece);
    EXPECT_EQ(colour, WHITE);
    EXPECT_EQ(piece, QUEEN);
    board.squareContents(G8, colour, piece);
    EXPECT_EQ(colour, BLACK);
    EXPECT_EQ(piece, KNIGHT);
    EXPECT_TRUE(board.hasBlackPiece(KING, E8));
    EXPECT_FALSE(board.hasBlackPiece(KING, D8));
    EXPECT_TRUE(board.hasBlackPiece(QUEEN, D8));
    // Type codes 0 and 7 lie outside the piece types and never match.
    EXPECT_FALSE(board.hasBlackPiece(0, E8));
    EXPECT_FALSE(board.hasBlackPiece(7, E8));
    SquareArray array;
    array.clear();
    board.fillSquareArray(array);
    EXPECT_EQ(array.colour(A1), WHITE);
    EXPECT_EQ(array.piece(A1), ROOK);
    EXPECT_EQ(array.colour(A8), BLACK);
    EXPECT_EQ(array.piece(E8), KING);
    EXPECT_EQ(array.colour(E4), EMPTY);
}

TEST(BoardViews, PrintBoardStartPosition) {
    startPosition();
    CaptureConsole out;
    getBoard().printBoard();
    // Light squares print blank and dark ones as a dot, so rank 8 starts blank at a8 and rank 1
    // starts with a dot at a1.
    EXPECT_EQ(out.text(), boardPrint("WHITE TO MOVE  No# 0",
                                     {" 8|r|n|b|q|k|b|n|r|", " 7|p|p|p|p|p|p|p|p|", " 6| |.| |.| |.| |.|",
                                      " 5|.| |.| |.| |.| |", " 4| |.| |.| |.| |.|", " 3|.| |.| |.| |.| |",
                                      " 2|P|P|P|P|P|P|P|P|", " 1|R|N|B|Q|K|B|N|R|"}));
}

// Before any set-up the side code is 0, which is not white, and no square
// holds a man.
TEST(BoardViews, PrintBoardNeverSetUp) {
    std::unique_ptr<Board> fresh;
    {
        CaptureConsole quiet;
        // The console is captured during construction, so whatever the constructor prints stays
        // out of the compared text.
        fresh = std::make_unique<Board>();
    }
    CaptureConsole out;
    fresh->printBoard();
    // The side code 0 prints as black, and every square is empty.
    EXPECT_EQ(out.text(), boardPrint("BLACK TO MOVE  No# 0",
                                     {" 8| |.| |.| |.| |.|", " 7|.| |.| |.| |.| |", " 6| |.| |.| |.| |.|",
                                      " 5|.| |.| |.| |.| |", " 4| |.| |.| |.| |.|", " 3|.| |.| |.| |.| |",
                                      " 2| |.| |.| |.| |.|", " 1|.| |.| |.| |.| |"}));
}

TEST(BoardViews, PrintBoardDarkAndLightCorners) {
    ASSERT_TRUE(setupPosition("8/8/8/3k4/8/8/8/4K3 b - - 0 23"));
    CaptureConsole out;
    getBoard().printBoard();
    std::istringstream lines(out.text());
    std::string header, line;
    std::getline(lines, header);
    // The FEN's move number 23 shows in the header as No# 22.
    EXPECT_EQ(header, "   A B C D E F G H    BLACK TO MOVE  No# 22");
    std::getline(lines, line);
    std::getline(lines, line);
    EXPECT_EQ(line, " 8| |.| |.| |.| |.|");  // a8 light (blank), h8 dark
    // Seven separators and six rank rows lie between rank 8's row and rank 1's, so the fourteenth
    // read is rank 1.
    for (int i = 0; i < 14; ++i) std::getline(lines, line);
    EXPECT_EQ(line, " 1|.| |.| |K| |.| |");  // a1 dark, h1 light
    startPosition();
}

TEST(BoardViews, PrintBitboardsAsksBeforeTheSinglePieces) {
    startPosition();
    const struct {
        const char* answer;
        bool individual;
    } cases[] = {{"j\n", true}, {"n\n", false}, {"J\n", false}, {"jj\n", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // Only the exact answer j on its own line opens the single-piece boards; a capital J, jj
        // and no input at all do not.
        FeedInput input(c.answer);
        CaptureConsole out;
        getBoard().printBitboards();
        const std::string text = out.text();
        EXPECT_NE(text.find("------------------------- WHITE PIECES -----------------\n"
                            "wPieces   wPiec45C  wPiec45AC wPiec90C  \n"),
                  std::string::npos);
        // Rank 1 of the four white occupancy boards: nothing after the last
        // row string, the line ends there.
        EXPECT_NE(text.find("\n11111111  11011111  00110111  11000000\n"), std::string::npos);
        EXPECT_NE(text.find("WEITER (j/n)?  "), std::string::npos);
        EXPECT_EQ(text.find("INDIVIDUAL PIECES WHITE") != std::string::npos, c.individual);
        if (c.individual) {
            EXPECT_NE(text.find("wPawns    wBishops  wKnights  wRooks    wQueens   wKing     \n"),
                      std::string::npos);
            // Rank 1 row of the white single-piece boards, each followed by two blanks.
            EXPECT_NE(text.find("\n00000000  00100100  01000010  10000001  00010000  00001000  \n"),
                      std::string::npos);
            EXPECT_NE(text.find("-------- INDIVIDUAL PIECES BLACK --------------------------\n"),
                      std::string::npos);
        }
    }
}

TEST(BoardViews, BitboardRowsAndPieceCounts) {
    startPosition();  // builds the tables
    std::string rows[8];
    // rows[0] is rank 8 from a to h: a8 is the first character of row 0, c2 the third of row 6 and
    // h1 the last of row 7.
    Board::bitboardRows(bitMask[A8] | bitMask[H1] | bitMask[C2], rows);
    EXPECT_EQ(rows[0], "10000000");
    EXPECT_EQ(rows[6], "00100000");
    EXPECT_EQ(rows[7], "00000001");
    CaptureConsole out;
    // The labels keep their n and b prefixes, and the totals include the kings.
    getBoard().printPieceCounts();
    EXPECT_EQ(out.text(),
              "nWhitePawns   = 8 --- bBlackPawns   = 8\n"
              "nWhiteBishops = 2 --- bBlackBishops = 2\n"
              "nWhiteKnights = 2 --- bBlackKnights = 2\n"
              "nWhiteRooks   = 2 --- bBlackRooks   = 2\n"
              "nWhiteQueens  = 1 --- bBlackQueens  = 1\n"
              "nWhitePieces  = 16 --- bBlackPieces  = 16\n");
}

TEST(BoardInvariants, DetectCorruption) {
    Board& board = startPosition();
    ASSERT_TRUE(board.checkInvariants());
    // Each corruption is undone before the next, so every check sees exactly one fault; a bit
    // flipped in one rotated board alone is enough to fail.
    board.wPiec45C ^= bitMask[3];
    EXPECT_FALSE(board.checkInvariants());
    board.wPiec45C ^= bitMask[3];
    board.pieceCounters.materialBalance += 1;
    EXPECT_FALSE(board.checkInvariants());
    board.pieceCounters.materialBalance -= 1;
    board.hashLock ^= 1;
    EXPECT_FALSE(board.checkInvariants());
    board.hashLock ^= 1;
    board.hashKey ^= 0xCCAFFECCu;  // a null move on the path is allowed
    EXPECT_TRUE(board.checkInvariants());
    board.hashKey ^= 0xCCAFFECCu;
    // Square 5 is f8, not the black king's square e8.
    board.blackKingSquare = 5;
    EXPECT_FALSE(board.checkInvariants());
    board.blackKingSquare = E8;
    // A castling right stands only with its king and rook at home: make ends
    // a right by a quiet move's from-square alone.
    board.castlingRights = 16;
    // 16 is a bit beyond the four rights that make up 15 at the start.
    EXPECT_FALSE(board.checkInvariants());
    testhelp::boardAt("r3k2r/8/8/8/8/8/8/R3K1R1 w Qkq - 0 1");
    ASSERT_TRUE(board.checkInvariants());
    // The white rook stands on g1 and only white's queen-side right is listed, so adding the
    // king-side right without a rook on h1 must fail.
    board.castlingRights |= CASTLE_WK;
    EXPECT_FALSE(board.checkInvariants());
    startPosition();
}
