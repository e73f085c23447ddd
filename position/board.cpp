/*
 * Builds, resets, checks and prints the engine's one Board, and answers its attack and en-passant
 * queries. newGame lays the start position into a SquareArray, takes the four keys from that
 * array, then setupBitboards places every man and derives the rotated occupancies from the plain
 * ones, and countMaterial fills the counters from the piece bitboards. checkInvariants recomputes
 * each of these from the bitboards and compares them with the stored state. getBoard hands out a
 * single static instance whose constructor prints, builds the bitboard tables and allocates both
 * hash tables.
 */
#include "position/board.h"

#include <iostream>
#include <string>

#include "base/config.h"
#include "base/tee_stream.h"
#include "base/util.h"
#include "position/hash.h"

Board::Board() {
    // Every field already starts at zero; the history table and the list
    // counts are cleared explicitly.
    pieceCounters.reset();
    // Every ply list starts empty with both killer slots cleared, so no generator or ordering step
    // reads a stale move before the first search.
    for (auto& list : plyLists) {
        list.count = 0;
        list.killer1.clear();
        list.killer2.clear();
    }
    clearHistoryTable(historyTable);
    for (auto& entry : gameHistory) entry = HistoryEntry{};
    for (auto& key : keyHistory) key = 0;
    // The generators append to currentList, so it needs a valid list before any generation runs.
    currentList = &plyLists[0];

    std::cout << "#Initializing board" << std::endl;
    initBitboardTables();
    // The Hash first: the pawn keys continue the same random sequence.
    hash = new Hash(getConfig().hashSize);
    pawnHash = new PawnHash(getConfig().pawnHashSize);
    std::cout << "#Board ready" << std::endl;
}

Board::~Board() {
    // Both tables are owned by the Board; copying is deleted, so no second Board can delete them
    // again.
    delete hash;
    delete pawnHash;
}

Board& getBoard() {
    // Constructed on the first call, which is when the start-up messages print and the hash tables
    // are allocated; destroyed at program exit.
    static Board board;
    return board;
}

void clearHistoryTable(i32 (&table)[64][64]) {
    // All 64 x 64 counters are set to zero.
    for (auto& row : table)
        for (i32& counter : row) counter = 0;
}

void Board::newGame() {
    std::ostream& out = getTeeStream();
    out << "Loading start position ... ";

    // Square 0 is the top-left square of printBoard (rank 8), so squares 0-15 are Black's back
    // rank and pawns and squares 48-63 are White's.
    static const int backRank[8] = {ROOK, KNIGHT, BISHOP, QUEEN, KING, BISHOP, KNIGHT, ROOK};
    SquareArray squares;
    squares.clear();
    for (int f = 0; f < 8; ++f) {
        squares.set(f, BLACK, backRank[f]);
        squares.set(8 + f, BLACK, PAWN);
        squares.set(48 + f, WHITE, PAWN);
        squares.set(56 + f, WHITE, backRank[f]);
    }
    // The keys come from the square array rather than the bitboards, so they do not depend on
    // setupBitboards having run first.
    hashKey = hash->keyFromScratch(squares);
    hashLock = hash->lockFromScratch(squares);
    pawnKey = pawnHash->keyFromScratch(squares);
    pawnLock = pawnHash->lockFromScratch(squares);
    out << "OK." << std::endl;

    setupBitboards(squares);
    sideToMove = WHITE;
    whiteCastled = blackCastled = 0;
    castlingRights = CASTLE_WK | CASTLE_WQ | CASTLE_BK | CASTLE_BQ;
    epSquare = 0;
    // historyLength and sideToMove must be set before startGameRecord, which copies them: the
    // set-up base and repetitionBase become 0 and setupSideToMove becomes WHITE.
    historyLength = 0;
    startGameRecord();
    fiftyMoveCounter = 0;
    irreversibleCount = 0;
    // Entries from the previous game are dropped, so no probe in the new game hits them.
    hash->clear();
    pawnHash->clear();
    clearHistoryTable(historyTable);
    // countMaterial reads the piece bitboards, so it has to follow setupBitboards.
    countMaterial();
}

namespace {

// An occupancy in the three rotated orders, built square by square.
struct RotatedOccupancy {
    // The same men in file-major, step-9 diagonal and step-7 diagonal order, matching the rotated
    // fields of Board.
    u64 r90 = 0, r45 = 0, r45a = 0;
};

RotatedOccupancy rotatedOccupancy(u64 occupancy) {
    RotatedOccupancy rotated;
    for (int s = 0; s < 64; ++s) {
        // Each occupied square adds its own bit of every rotated order; a one-square occupancy on
        // square s gives exactly bitMask90[s], bitMask45C[s] and bitMask45AC[s].
        if (!(occupancy & bitMask[s])) continue;
        rotated.r90 |= bitMask90[s];
        rotated.r45 |= bitMask45C[s];
        rotated.r45a |= bitMask45AC[s];
    }
    return rotated;
}

// A man of the colour on the square; a piece code outside PAWN to KING sets
// only the occupancy bit.
template <int Colour>
void placeMan(Board& b, int square, int piece) {
    using Us = Side<Colour>;
    // The occupancy bit is set before the piece-code check, so an unknown code still marks the
    // square as taken.
    Us::pieces(b) |= bitMask[square];
    if (piece < PAWN || piece > KING) return;
    Us::board(b, piece) |= bitMask[square];
    // Only a king writes the king square; a position without a king of this colour keeps the
    // previous value.
    if (piece == KING) Us::kingSquare(b) = square;
}

// The castling right is gone, or its king and rook stand at home.
template <int Colour, bool KingSide>
bool castlingRightBacked(const Board& b) {
    using Us = Side<Colour>;
    using Castle = Castling<Colour, KingSide>;
    // A missing right always passes; a right that is present needs this side's king on its home
    // square and a rook on the rook's home square.
    return !(b.castlingRights & Castle::right) ||
           ((Us::king(b) & bitMask[Castle::kingFrom]) && (Us::rooks(b) & bitMask[Castle::rookFrom]));
}

}  // namespace

void Board::setupBitboards(const SquareArray& squares) {
    // All fourteen plain bitboards are cleared here, but the king squares and emptySquares are
    // not.
    wPieces = bPieces = 0;
    wPawns = bPawns = wRooks = bRooks = wQueens = bQueens = 0;
    wBishops = bBishops = wKnights = bKnights = wKing = bKing = 0;
    for (int s = 0; s < 64; ++s) {
        if (squares.colour(s) == WHITE)
            placeMan<WHITE>(*this, s, squares.piece(s));
        else if (squares.colour(s) == BLACK)
            placeMan<BLACK>(*this, s, squares.piece(s));
    }
    // The rotated orders are derived only after every man has been placed, from the finished
    // occupancies.
    const RotatedOccupancy white = rotatedOccupancy(wPieces);
    const RotatedOccupancy black = rotatedOccupancy(bPieces);
    wPiec90C = white.r90;
    wPiec45C = white.r45;
    wPiec45AC = white.r45a;
    bPiec90C = black.r90;
    bPiec45C = black.r45;
    bPiec45AC = black.r45a;
}

void Board::countMaterial() {
    PieceCounters& c = pieceCounters;
    // Index 0 stays empty so the piece code indexes the array directly; kings are left out because
    // they are never counted.
    const u64 white[6] = {0, wPawns, wKnights, wBishops, wRooks, wQueens};
    const u64 black[6] = {0, bPawns, bKnights, bBishops, bRooks, bQueens};
    c.reset();
    // Both totals start at 1 for the king. In the start position White counts 8 pawns, 2 knights,
    // 2 bishops, 2 rooks and 1 queen, giving whiteTotal 16 and a balance of 0.
    c.whiteTotal = c.blackTotal = 1;
    for (int type = PAWN; type <= QUEEN; ++type) {
        int w = bitCount(white[type]);
        int b = bitCount(black[type]);
        c.pieceCount[type] = w;
        // Black's counts sit seven slots above White's, at 8 to 12.
        c.pieceCount[7 + type] = b;
        c.whiteTotal += w;
        c.blackTotal += b;
        if (w) c.whiteSignature |= signatureBit[type];
        if (b) c.blackSignature |= signatureBit[type];
        c.materialBalance += (w - b) * pieceValue[type];
    }
}

void Board::switchSide() {
    sideToMove = sideToMove == WHITE ? BLACK : WHITE;
    // The en-passant right belonged to the side that was to move.
    epSquare = 0;
    // A switch is recorded only when the record has grown since the last base, so two switches
    // without a move between them add no second entry and the lengths keep rising.
    if (historyLength > repetitionBase) {
        sideSwitchLengths[sideSwitchCount++] = historyLength;
        repetitionBase = historyLength;
    }
    // Ply list 0 is regenerated for the new side to move.
    generateMoves(0, true);
}

void Board::startGameRecord() {
    setupHistoryLength = historyLength;
    setupSideToMove = sideToMove;
    repetitionBase = historyLength;
    sideSwitchCount = 0;
}

void Board::squareContents(int square, int& colour, int& piece) const {
    // White is checked first; any square that neither colour's planes claim is reported as EMPTY
    // with NO_PIECE.
    if ((piece = whitePieceAt(square)) != NO_PIECE) {
        colour = WHITE;
    } else if ((piece = blackPieceAt(square)) != NO_PIECE) {
        colour = BLACK;
    } else {
        colour = EMPTY;
        piece = NO_PIECE;
    }
}

void Board::fillSquareArray(SquareArray& squares) const {
    for (int s = 0; s < 64; ++s) {
        int colour, piece;
        squareContents(s, colour, piece);
        squares.set(s, colour, piece);
    }
}

bool Board::hasBlackPiece(int type, int square) const {
    switch (type) {
        case PAWN: return (bPawns & bitMask[square]) != 0;
        case KNIGHT: return (bKnights & bitMask[square]) != 0;
        case BISHOP: return (bBishops & bitMask[square]) != 0;
        case ROOK: return (bRooks & bitMask[square]) != 0;
        case QUEEN: return (bQueens & bitMask[square]) != 0;
        // The king is tested by its stored square rather than by the bKing bitboard.
        case KING: return square == blackKingSquare;
        default: return false;
    }
}

int Board::materialForSideToMove() const {
    // materialBalance is White minus Black, so it is negated when Black is to move.
    return sideToMove == WHITE ? pieceCounters.materialBalance : -pieceCounters.materialBalance;
}

bool Board::checkInvariants() const {
    const u64 white[7] = {0, wPawns, wKnights, wBishops, wRooks, wQueens, wKing};
    const u64 black[7] = {0, bPawns, bKnights, bBishops, bRooks, bQueens, bKing};
    u64 wUnion = 0, bUnion = 0;
    for (int type = PAWN; type <= KING; ++type) {
        // No two kinds of one colour may share a square; each pair is tested once.
        for (int other = type + 1; other <= KING; ++other)
            if ((white[type] & white[other]) || (black[type] & black[other])) return false;
        wUnion |= white[type];
        bUnion |= black[type];
    }
    // The kinds together must make up exactly the colour's occupancy, and the two colours must not
    // overlap.
    if (wUnion != wPieces || bUnion != bPieces || (wPieces & bPieces)) return false;

    const RotatedOccupancy whiteRotated = rotatedOccupancy(wPieces);
    const RotatedOccupancy blackRotated = rotatedOccupancy(bPieces);
    if (whiteRotated.r90 != wPiec90C || whiteRotated.r45 != wPiec45C || whiteRotated.r45a != wPiec45AC ||
        blackRotated.r90 != bPiec90C || blackRotated.r45 != bPiec45C || blackRotated.r45a != bPiec45AC)
        return false;

    // The mask keeps the index inside bitMask even if a king square holds a bad value; the check
    // still fails then, because the bitboard will not match.
    if (bitCount(wKing) != 1 || wKing != bitMask[whiteKingSquare & 63]) return false;
    if (bitCount(bKing) != 1 || bKing != bitMask[blackKingSquare & 63]) return false;

    // A castling right stands only with its king and rook at home: make ends
    // the rights of a quiet move by its from-square alone.
    if (castlingRights & ~(CASTLE_WK | CASTLE_WQ | CASTLE_BK | CASTLE_BQ)) return false;
    if (!castlingRightBacked<WHITE, true>(*this) || !castlingRightBacked<WHITE, false>(*this) ||
        !castlingRightBacked<BLACK, true>(*this) || !castlingRightBacked<BLACK, false>(*this))
        return false;

    const PieceCounters& c = pieceCounters;
    int wTotal = 1, bTotal = 1, wSig = 0, bSig = 0, balance = 0;
    for (int type = PAWN; type <= QUEEN; ++type) {
        int w = bitCount(white[type]), b = bitCount(black[type]);
        if (c.pieceCount[type] != w || c.pieceCount[7 + type] != b) return false;
        wTotal += w;
        bTotal += b;
        if (w) wSig |= signatureBit[type];
        if (b) bSig |= signatureBit[type];
        balance += (w - b) * pieceValue[type];
    }
    // Slots 0, 6, 7 and 13 (empty and king for each colour) are never filled by countMaterial and
    // must stay zero.
    if (c.pieceCount[0] || c.pieceCount[6] || c.pieceCount[7] || c.pieceCount[13]) return false;
    if (c.whiteTotal != wTotal || c.blackTotal != bTotal || c.whiteSignature != wSig ||
        c.blackSignature != bSig || c.materialBalance != balance)
        return false;

    // The keys are checked only after the constructor has allocated both hash tables.
    if (hash && pawnHash) {
        SquareArray squares;
        fillSquareArray(squares);
        u32 key = hash->keyFromScratch(squares);
        // An odd number of null moves on the path leaves the key flipped.
        if (hashKey != key && hashKey != (key ^ NULL_MOVE_KEY)) return false;
        if (hashLock != hash->lockFromScratch(squares)) return false;
        if (pawnKey != pawnHash->keyFromScratch(squares)) return false;
        if (pawnLock != pawnHash->lockFromScratch(squares)) return false;
    }
    return true;
}

void Board::printBoard() const {
    std::ostream& out = getTeeStream();
    SquareArray squares;
    squares.clear();
    fillSquareArray(squares);
    // Indexed by piece code (space for code 0); a code outside 0 to KING prints as a space.
    static const char letters[] = " pnbrqk";
    const char* separator = "  |-+-+-+-+-+-+-+-|";
    out << "   A B C D E F G H    " << (sideToMove == WHITE ? "WHITE " : "BLACK ") << "TO MOVE"
        << "  No# " << historyLength << std::endl;
    out << separator << std::endl;
    for (int row = 0; row < 8; ++row) {
        std::string line = " ";
        line += char('8' - row);
        for (int f = 0; f < 8; ++f) {
            int s = row * 8 + f;
            int piece = squares.piece(s);
            char c = piece >= 0 && piece <= KING ? letters[piece] : ' ';
            if (squares.colour(s) == WHITE && c != ' ') c = char(c - 'a' + 'A');
            // Empty squares whose file and row sum is odd print as a dot; the others stay blank.
            if (squares.colour(s) == EMPTY && ((f + row) & 1)) c = '.';
            line += '|';
            line += c;
        }
        line += '|';
        out << line << std::endl;
        out << separator << std::endl;
    }
}

void Board::bitboardRows(u64 bitboard, std::string rows[8]) {
    for (int i = 0; i < 8; ++i) rows[i].clear();
    // Row r holds bits 8r to 8r+7, lowest bit first, so a bitboard of 1 gives "10000000" in
    // rows[0].
    for (int n = 0; n < 64; ++n) rows[n / 8] += (bitboard >> n) & 1 ? '1' : '0';
}

namespace {

// Label line, then eight lines of the row strings side by side.
void printBitboardBlock(std::ostream& out, const char* const labels[], const u64 boards[], int count,
                        bool trailingGap) {
    // Room for six boards: count must not exceed 6.
    std::string rows[6][8];
    for (int i = 0; i < count; ++i) Board::bitboardRows(boards[i], rows[i]);
    std::string labelLine;
    for (int i = 0; i < count; ++i) labelLine += labels[i];
    out << labelLine << std::endl;
    for (int r = 0; r < 8; ++r) {
        std::string line;
        for (int i = 0; i < count; ++i) {
            line += rows[i][r];
            // With trailingGap the gap also follows the last board, otherwise only the boards
            // between get one.
            if (trailingGap || i + 1 < count) line += "  ";
        }
        out << line << std::endl;
    }
}

}  // namespace

void Board::printBitboards() const {
    std::ostream& out = getTeeStream();
    {
        out << "------------------------- WHITE PIECES -----------------" << std::endl;
        const char* const labels[] = {"wPieces   ", "wPiec45C  ", "wPiec45AC ", "wPiec90C  "};
        const u64 boards[] = {wPieces, wPiec45C, wPiec45AC, wPiec90C};
        printBitboardBlock(out, labels, boards, 4, false);
    }
    {
        out << "------------------------- BLACK PIECES -----------------" << std::endl;
        const char* const labels[] = {"bPieces   ", "bPiec45C  ", "bPiec45AC ", "bPiec90C  "};
        const u64 boards[] = {bPieces, bPiec45C, bPiec45AC, bPiec90C};
        printBitboardBlock(out, labels, boards, 4, false);
    }
    out << "WEITER (j/n)?  " << std::flush;
    // The whole reply line is the answer: no part of it is left to run as a
    // command, and an empty reply does not take the next line.
    std::string answer;
    // End of input counts as an empty reply, which stops after the first part.
    if (!std::getline(std::cin, answer)) answer.clear();
    if (!answer.empty() && answer.back() == '\r') answer.pop_back();
    // Only "j", after trimming, prints the single-piece boards.
    if (trim(answer) != "j") return;
    {
        out << "-------- INDIVIDUAL PIECES WHITE --------------------------" << std::endl;
        const char* const labels[] = {"wPawns    ", "wBishops  ", "wKnights  ",
                                      "wRooks    ", "wQueens   ", "wKing     "};
        const u64 boards[] = {wPawns, wBishops, wKnights, wRooks, wQueens, wKing};
        printBitboardBlock(out, labels, boards, 6, true);
    }
    {
        out << "-------- INDIVIDUAL PIECES BLACK --------------------------" << std::endl;
        const char* const labels[] = {"bPawns    ", "bBishops  ", "bKnights  ",
                                      "bRooks    ", "bQueens   ", "bKing     "};
        const u64 boards[] = {bPawns, bBishops, bKnights, bRooks, bQueens, bKing};
        printBitboardBlock(out, labels, boards, 6, true);
    }
}

void Board::printPieceCounts() const {
    std::ostream& out = getTeeStream();
    const PieceCounters& c = pieceCounters;
    // Black's counts are read from the slots seven above White's.
    out << "nWhitePawns   = " << c.pieceCount[PAWN] << " --- "
        << "bBlackPawns   = " << c.pieceCount[7 + PAWN] << std::endl;
    out << "nWhiteBishops = " << c.pieceCount[BISHOP] << " --- "
        << "bBlackBishops = " << c.pieceCount[7 + BISHOP] << std::endl;
    out << "nWhiteKnights = " << c.pieceCount[KNIGHT] << " --- "
        << "bBlackKnights = " << c.pieceCount[7 + KNIGHT] << std::endl;
    out << "nWhiteRooks   = " << c.pieceCount[ROOK] << " --- "
        << "bBlackRooks   = " << c.pieceCount[7 + ROOK] << std::endl;
    out << "nWhiteQueens  = " << c.pieceCount[QUEEN] << " --- "
        << "bBlackQueens  = " << c.pieceCount[7 + QUEEN] << std::endl;
    out << "nWhitePieces  = " << c.whiteTotal << " --- "
        << "bBlackPieces  = " << c.blackTotal << std::endl;
}

// ---- En passant ----

namespace {

template <int Colour>
bool canCaptureEnPassantFor(Board& b, int square) {
    using Us = Side<Colour>;
    using Them = Side<Us::other>;
    // As after their double step: the square on our sixth rank and empty,
    // their pawn behind it.
    if (square < 0 || square > 63 || Us::relativeRank(square) != 6) return false;
    // The victim stands one step behind the square, as seen by the side to move.
    const int victim = square - Us::forward;
    if (((b.wPieces | b.bPieces) & bitMask[square]) || !(Them::pawns(b) & bitMask[victim])) return false;
    // These are the side's own pawns that attack the square; with none, the loop below does not
    // run and the answer is false.
    u64 capturers = Us::pawnAttackersOf(square) & Us::pawns(b);
    // The trial capture takes a record entry; without one a pawn beside the
    // square counts as having it, which keeps the positions apart.
    if (!b.historyHasRoom()) return capturers != 0;
    // The capturers are tried from the lowest square up, and the first legal capture answers true.
    while (capturers) {
        const int from = popSquare<Scan::Up>(capturers);
        if (b.isLegal(Move::make(from, square, PAWN, PAWN, MOVE_PAWN | MOVE_EN_PASSANT))) return true;
    }
    return false;
}

}  // namespace

bool Board::canCaptureEnPassant(int square) {
    // 0 means no en-passant square; the template's rank test would also reject it.
    if (square == 0) return false;
    return sideToMove == WHITE ? canCaptureEnPassantFor<WHITE>(*this, square)
                               : canCaptureEnPassantFor<BLACK>(*this, square);
}

// ---- Attacks ----

bool Board::isAttacked(int square, int side) const {
    // The side given here is the attacking side, not the side that owns the square.
    return side == WHITE ? attackedBy<WHITE>(square) : attackedBy<BLACK>(square);
}

namespace {

template <int By>
u64 attackersFrom(const Board& b, int square) {
    using Attacker = Side<By>;
    // These slider sets are read once and used both for the cheap line test and for masking the
    // looked-up attacks.
    const u64 straight = Attacker::straightSliders(b);
    const u64 diagonal = Attacker::diagonalSliders(b);
    u64 result = (Attacker::pawnAttackersOf(square) & Attacker::pawns(b)) |
                 (knightAttacks[square] & Attacker::knights(b)) | (kingAttacks[square] & Attacker::king(b));
    // The attack table is looked up only when one of the side's straight sliders stands on a rank
    // or file through the square.
    if (rookLines[square] & straight) result |= b.rookAttacks(square) & straight;
    if (bishopLines[square] & diagonal) result |= b.bishopAttacks(square) & diagonal;
    return result;
}

}  // namespace

u64 Board::attackersOf(int square, int side) const {
    return side == WHITE ? attackersFrom<WHITE>(*this, square) : attackersFrom<BLACK>(*this, square);
}

bool Board::inCheck(int side) const {
    // The side's king square is tested against the other side's attacks.
    if (side == WHITE) return attackedBy<BLACK>(whiteKingSquare);
    return attackedBy<WHITE>(blackKingSquare);
}

bool Board::isPositionLegal() const {
    // After a move the mover is no longer to move: with Black to move, White moved last, so
    // White's king must not be attacked by Black.
    if (sideToMove == BLACK) return !attackedBy<BLACK>(whiteKingSquare);
    return !attackedBy<WHITE>(blackKingSquare);
}
