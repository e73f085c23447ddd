// The one position object of the engine: bitboards in plain and rotated
// orders, the scalar game state, incremental keys, material counters, and all
// fixed-size working storage of the search (ply move lists, history table,
// game record and key history). Reached through getBoard().
#pragma once

#include <string>

#include "position/side.h"
#include "position/tables.h"
#include "position/types.h"

class Hash;
class PawnHash;

// One colour's men as three bit planes of their kind code (PAWN 1 ... KING 6,
// in binary): the kind on a square is three bit tests. A generator that looks
// up many captured men takes the planes once.
struct KindPlanes {
    u64 bit0, bit1, bit2;
    int at(int square) const {
        return int((bit0 >> square) & 1) | int((bit1 >> square) & 1) << 1 |
               int((bit2 >> square) & 1) << 2;
    }
};
static_assert(PAWN == 1 && KNIGHT == 2 && BISHOP == 3 && ROOK == 4 && QUEEN == 5 && KING == 6,
              "the kind planes read the kind codes bit by bit");

class Board {
public:
    // A FEN move number may start the game record at most this high, so that
    // at least 256 entries stay free for the game and its search.
    static constexpr int MAX_SETUP_HISTORY = GAME_RECORD_SIZE - 256;

    // ---- Position and game state (fields in record order) ----
    i32 sideToMove = 0;        // WHITE, BLACK, or 0 before the first set-up
    i32 epSquare = 0;          // square passed by the last double step, 0 for none
    i32 whiteKingSquare = 0;
    i32 blackKingSquare = 0;
    i32 fiftyMoveCounter = 0;  // plies since the last capture or pawn move
    i32 castlingRights = 0;    // CASTLE_WK | CASTLE_WQ | CASTLE_BK | CASTLE_BQ
    i32 historyLength = 0;     // entries in gameHistory / keyHistory; see gamePly()
    u8 whiteCastled = 0;
    u8 blackCastled = 0;
    u32 hashKey = 0;
    u32 hashLock = 0;
    u32 pawnKey = 0;
    u32 pawnLock = 0;
    i32 irreversibleCount = 0;  // captures and pawn moves since the last set-up
    Hash* hash = nullptr;        // owned
    PawnHash* pawnHash = nullptr;  // owned

    u64 wPieces = 0, bPieces = 0;      // plain order
    u64 wPiec90C = 0, bPiec90C = 0;    // file-major order
    u64 wPiec45C = 0, bPiec45C = 0;    // step-9 diagonal order
    u64 wPiec45AC = 0, bPiec45AC = 0;  // step-7 diagonal order
    u64 wPawns = 0, bPawns = 0, wRooks = 0, bRooks = 0, wQueens = 0, bQueens = 0;
    u64 wBishops = 0, bBishops = 0, wKnights = 0, bKnights = 0, wKing = 0, bKing = 0;
    // Cache of the empty squares: only the generating entry points refresh it;
    // make and unmake leave it stale.
    u64 emptySquares = 0;

    PieceCounters pieceCounters{};
    PlyMoveList plyLists[MAX_PLY];
    PlyMoveList* currentList = nullptr;  // the list the generators append to
    i32 historyTable[64][64];            // [to][from]
    HistoryEntry gameHistory[GAME_RECORD_SIZE];
    u32 keyHistory[GAME_RECORD_SIZE];  // hashKey before move i

    // historyLength right after the last set-up (0 new game, fullmove-1 after
    // FEN, 1 after a square-array set-up). Entries below it belong to no move of
    // the current position: undo, repetition and last-move look-ups stop there.
    // Every set-up of a game position ends with startGameRecord, which sets it.
    i32 setupHistoryLength = 0;
    // The side to move right after the last set-up (WHITE after a new game):
    // with the set-up base it gives the real move number of a position.
    i32 setupSideToMove = 0;
    // The first record entry that the current position can repeat: the set-up
    // base, or the last side switch after it. A switch writes no entry, so
    // every second entry before it has the other side to move.
    i32 repetitionBase = 0;
    // The record lengths of the side switches since the set-up that are still
    // in force, rising (so at most one per length); the last is repetitionBase.
    i32 sideSwitchLengths[GAME_RECORD_SIZE];
    i32 sideSwitchCount = 0;

    // ---- Life ----
    Board();
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // ---- Set-up ----
    void newGame();
    void setupBitboards(const SquareArray& squares);
    void countMaterial();
    // The side to move changes without a move; the repetition window starts
    // anew here, as at a set-up.
    void switchSide();
    // The record starts at historyLength for the side to move: the base of
    // undo, of the repetition window and of the move numbers.
    void startGameRecord();
    // Text is trimmed in place. False leaves the Board exactly as it was.
    bool setupFEN(std::string& fen);
    // First line of the file in the FEN directory.
    bool loadFENFile(const std::string& name);

    // ---- Queries ----
    KindPlanes whiteKinds() const {
        return {wPawns | wBishops | wQueens, wKnights | wBishops | wKing, wRooks | wQueens | wKing};
    }
    KindPlanes blackKinds() const {
        return {bPawns | bBishops | bQueens, bKnights | bBishops | bKing, bRooks | bQueens | bKing};
    }
    int whitePieceAt(int square) const { return whiteKinds().at(square); }
    int blackPieceAt(int square) const { return blackKinds().at(square); }
    void squareContents(int square, int& colour, int& piece) const;
    void fillSquareArray(SquareArray& squares) const;
    bool hasBlackPiece(int type, int square) const;
    int gamePly() const { return historyLength; }
    int setupBase() const { return setupHistoryLength; }
    const HistoryEntry& historyEntry(int i) const { return gameHistory[i]; }
    // The move that led to the position (0 for a null move); none right after
    // a set-up.
    Move lastMove() const {
        return historyLength > setupHistoryLength ? gameHistory[historyLength - 1].move : Move();
    }
    // Moves made since the last set-up that can still be taken back.
    int movesSinceSetup() const { return historyLength - setupHistoryLength; }
    // Room for one more game-record entry.
    bool historyHasRoom() const { return historyLength < GAME_RECORD_SIZE; }
    // Room for one more game move: after it the reserve of the game-state
    // update and the search is still free. Every game move checks it first.
    bool hasRoomForGameMove() const { return historyLength < GAME_RECORD_SIZE - SEARCH_RECORD_RESERVE; }
    // Room for one more move of a game read from a file: such a game may fill
    // the record but for its last entry, which the legality tests that follow
    // every position (the game-state update, SAN) take for their trial move.
    bool hasRoomForReadMove() const { return historyLength < GAME_RECORD_SIZE - 1; }
    int materialForSideToMove() const;

    // Recomputes everything from scratch (occupancies, rotated occupancies,
    // king squares, counters, keys) and compares with the incremental state.
    bool checkInvariants() const;

    // ---- Debug views (to the console stream) ----
    void printBoard() const;
    void printBitboards() const;
    void printPieceCounts() const;
    static void bitboardRows(u64 bitboard, std::string rows[8]);

    // ---- Attacks ----
    u64 rookAttacks(int square) const;
    u64 bishopAttacks(int square) const;
    // The attack set from the square along one line code (LINE_ROW ...
    // LINE_DIAG9) on the current occupancy; empty for LINE_NONE.
    u64 lineAttacks(int square, int line) const;
    bool isAttacked(int square, int side) const;
    // isAttacked with the attacking side fixed at compile time: inline, for
    // the legality tests after make.
    template <int By>
    bool attackedBy(int square) const;
    u64 attackersOf(int square, int side) const;
    bool inCheck(int side) const;
    // The side that has just moved did not leave its own king attacked.
    bool isPositionLegal() const;

    // ---- Move generation (pseudo-legal, fixed order) ----
    int generateMoves(int ply, bool withCaptures);
    int generateWhitePawnCaptures(int ply);
    int generateBlackPawnCaptures(int ply);
    void generateWhitePawnPushes(int ply);
    void generateBlackPawnPushes(int ply);
    int generateWhiteRookQueenMoves(int ply, bool withCaptures);
    int generateBlackRookQueenMoves(int ply, bool withCaptures);
    int generateWhiteBishopQueenMoves(int ply, bool withCaptures);
    int generateBlackBishopQueenMoves(int ply, bool withCaptures);
    int generateWhiteKnightMoves(int ply, bool withCaptures);
    int generateBlackKnightMoves(int ply, bool withCaptures);
    int generateWhiteKingMoves(int ply, bool withCaptures);
    int generateBlackKingMoves(int ply, bool withCaptures);
    int generateWhiteRookQueenCaptures(int ply);
    int generateWhiteBishopQueenCaptures(int ply);
    // Castling by its conditions (Castling<Colour, KingSide>) in the current
    // position: the generators' and the stored-move test's.
    template <int Colour, bool KingSide>
    bool castlingAllowed() const;

    // ---- Check evasions and stored moves ----
    void generateEvasions(int ply);
    int isPseudoLegalWhite(const Move& move);
    int isPseudoLegalBlack(const Move& move);

    // ---- Make and unmake ----
    void makeMove(const Move& move);  // 0 is the null move
    void unmakeMove();
    // The game's take-back ("undo", stepping back through a PGN game): the
    // last move of the record, for the side that made it even when the side
    // to move was switched since; that takes the switch back too, and the
    // repetition window that stood before it is open again. Only with
    // movesSinceSetup() > 0.
    void takeBackGameMove();
    // Makes a move that the position generates and keeps it when the mover's
    // king is not attacked after it: true then; false with the position as it
    // was. The trial takes a record entry: a full record makes nothing, and
    // answers false.
    bool makeMoveIfKingSafe(const Move& move);
    // Where makeMoveIfKingSafe trusts that the position generates the move,
    // this one takes a move from anywhere (a stored one: the pondering move,
    // the principal variation, a game read earlier) and first looks it up in
    // list 0, which it regenerates: only the very same word is made. 1 when
    // it is made, 0 with the position as it was. List 0 then holds the moves
    // of the position it started from.
    int makeMoveIfLegal(const Move& move);

    // ---- Legality (a trial make and take-back) ----
    // A move that the position generates does not leave the mover's king
    // attacked: tried with makeMoveIfKingSafe and taken back, so at a full
    // record no move is legal.
    bool isLegal(const Move& move);
    // Some move of the list, one of this position's, is legal (isLegal), tried
    // in list order up to the first.
    bool hasLegalMove(const PlyMoveList& list);

    // ---- Repetition ----
    // How often the current key stands in the repetition window: every second
    // record entry back from the last (the same side to move) within the
    // fifty-move counter, never below repetitionBase (older entries belong to
    // no move of this game, or have the other side to move) nor 0.
    int repetitionCount() const;
    // The same count over the entries that `alsoSame` (given the entry's
    // index) accepts as well.
    template <class AlsoSame>
    int repetitionCount(AlsoSame alsoSame) const;
    // The side to move has a legal en-passant capture onto the square in the
    // current placement (whatever epSquare says): only then does the square
    // make a position differ from the same one without it.
    bool canCaptureEnPassant(int square);

    // ---- Static exchange evaluation (exchange.cpp) ----
    int staticExchange(const Move& move);
    // staticExchange(move) >= bound, mostly without working the exchange out.
    bool exchangeReaches(const Move& move, int bound) const;
};

Board& getBoard();

// Zeroes the move-ordering counters (Board::historyTable): the set-ups and
// every search start from a cleared table.
void clearHistoryTable(i32 (&table)[64][64]);

inline u64 Board::rookAttacks(int square) const {
    return rankAttacks[square][rankIndex(wPieces | bPieces, square)] |
           fileAttacks[square][fileIndex(wPiec90C | bPiec90C, square)];
}

inline u64 Board::bishopAttacks(int square) const {
    return diagAttacks45C[square][diagonal45CIndex(wPiec45C | bPiec45C, square)] |
           diagAttacks45AC[square][diagonal45ACIndex(wPiec45AC | bPiec45AC, square)];
}

inline u64 Board::lineAttacks(int square, int line) const {
    switch (line) {
        case LINE_ROW: return rankAttacks[square][rankIndex(wPieces | bPieces, square)];
        case LINE_FILE: return fileAttacks[square][fileIndex(wPiec90C | bPiec90C, square)];
        case LINE_DIAG7: return diagAttacks45AC[square][diagonal45ACIndex(wPiec45AC | bPiec45AC, square)];
        case LINE_DIAG9: return diagAttacks45C[square][diagonal45CIndex(wPiec45C | bPiec45C, square)];
        default: return 0;
    }
}

// The cheap leapers first; a slider's attack set is looked up only when a
// rook, bishop or queen of the side stands on one of the square's lines.
template <int By>
[[gnu::always_inline]] inline bool Board::attackedBy(int square) const {
    using Attacker = Side<By>;
    if (Attacker::pawnAttackersOf(square) & Attacker::pawns(*this)) return true;
    if (knightAttacks[square] & Attacker::knights(*this)) return true;
    const u64 straight = Attacker::straightSliders(*this);
    if ((rookLines[square] & straight) && (rookAttacks(square) & straight)) return true;
    const u64 diagonal = Attacker::diagonalSliders(*this);
    if ((bishopLines[square] & diagonal) && (bishopAttacks(square) & diagonal)) return true;
    return (kingAttacks[square] & Attacker::king(*this)) != 0;
}

template <class AlsoSame>
inline int Board::repetitionCount(AlsoSame alsoSame) const {
    const int n = historyLength;
    int lowest = n - fiftyMoveCounter;
    if (lowest < repetitionBase) lowest = repetitionBase;
    if (lowest < 0) lowest = 0;
    int count = 0;
    for (int i = n - 2; i >= lowest; i -= 2)
        if (keyHistory[i] == hashKey && alsoSame(i)) ++count;
    return count;
}

template <int Colour, bool KingSide>
inline bool Board::castlingAllowed() const {
    using Us = Side<Colour>;
    using Castle = Castling<Colour, KingSide>;
    constexpr int them = Us::other;
    return (castlingRights & Castle::right) && Us::kingSquare(*this) == Castle::kingFrom &&
           (Us::rooks(*this) & bitMask[Castle::rookFrom]) && ((wPieces | bPieces) & Castle::path()) == 0 &&
           !attackedBy<them>(Castle::rookTo) && !attackedBy<them>(Castle::kingTo) &&
           !attackedBy<them>(Castle::kingFrom);
}
