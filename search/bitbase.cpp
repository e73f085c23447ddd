/*
 * Builds, stores, loads and probes a king-and-pawn-against-king win table. generate borrows the
 * global board behind a BoardSnapshot and fills a one-byte-per-position work table. It runs a
 * direct-promotion pass, then retrograde passes that alternate between the two sides. It then
 * packs the WON entries into words at their bitIndex, puts the board back and writes the file.
 * load zero-fills words and reads the file into them; index maps a live board to the same bit
 * layout, and testBit reads it. getKpkDatabase hands out one function-local instance.
 */
#include "search/bitbase.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "base/input_file.h"
#include "base/replacing_file.h"
#include "position/board.h"
#include "position/hash.h"
#include "position/tables.h"
#include "search/eval_internal.h"

namespace {

// Printed above and below the load error message.
const char* const FRAME = "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!";  // 47

// Work-table values of the generator.
constexpr u8 IMPOSSIBLE = 255;
// Every work entry starts as UNDECIDED, so entries no phase touches, including pawn rows 0 and 7,
// stay UNDECIDED; the final pass skips those rows so they are not counted as draws.
constexpr u8 UNDECIDED = 254;  // a draw once the phases end
// Set only for positions the pawn side wins; only these become bits in the file.
constexpr u8 WON = 1;

// The side number is both the first work-table coordinate and bit 0 of the bitbase index, so 1
// means the pawn side is to move in both.
constexpr int SIDE_LONE_KING = 0;  // black to move
constexpr int SIDE_PAWN = 1;       // white to move

// Side-major layout of 2 * 64 * 64 * 32 bytes: side 1, white king 0, black king 0, pawn index 4
// gives ((64 + 0) * 64 + 0) * 32 + 4 = 131076.
inline std::size_t workIndex(int side, int whiteKing, int blackKing, int pawnIndex) {
    return (((std::size_t(side) * 64 + std::size_t(whiteKing)) * 64 + std::size_t(blackKing)) * 32) +
           std::size_t(pawnIndex);
}

// Packs 18 bits, so indices run below 262144 = 8192 words * 32 bits: side 1, pawn-side king 0,
// lone king 1, pawn index 4 gives 1 + 128 + 32768 = 32897.
inline u32 bitIndex(int side, int pawnSideKing, int loneKing, int pawnIndex) {
    return u32(side) | u32(pawnSideKing) << 1 | u32(loneKing) << 7 | u32(pawnIndex) << 13;
}

// The game position the generator borrows the board from, put back afterwards
// so that play can go on where it was.
class BoardSnapshot {
public:
    // Copies all GAME_RECORD_SIZE record and key-history slots, not only those below
    // historyLength, and only ply list 0, the list the generator generates into.
    explicit BoardSnapshot(const Board& board) {
        board.fillSquareArray(squares);
        sideToMove = board.sideToMove;
        epSquare = board.epSquare;
        whiteKingSquare = board.whiteKingSquare;
        blackKingSquare = board.blackKingSquare;
        fiftyMoveCounter = board.fiftyMoveCounter;
        castlingRights = board.castlingRights;
        historyLength = board.historyLength;
        setupHistoryLength = board.setupHistoryLength;
        whiteCastled = board.whiteCastled;
        blackCastled = board.blackCastled;
        hashKey = board.hashKey;
        hashLock = board.hashLock;
        pawnKey = board.pawnKey;
        pawnLock = board.pawnLock;
        irreversibleCount = board.irreversibleCount;
        for (int i = 0; i < GAME_RECORD_SIZE; ++i) {
            gameHistory[i] = board.gameHistory[i];
            keyHistory[i] = board.keyHistory[i];
        }
        plyList = board.plyLists[0];
        currentList = board.currentList;
    }

    // setupBitboards must run before countMaterial and before emptySquares is derived, since both
    // read the rebuilt bitboards; the keys are put back as saved rather than recomputed.
    void restore(Board& board) const {
        board.setupBitboards(squares);
        board.countMaterial();
        board.sideToMove = sideToMove;
        board.epSquare = epSquare;
        board.whiteKingSquare = whiteKingSquare;
        board.blackKingSquare = blackKingSquare;
        board.fiftyMoveCounter = fiftyMoveCounter;
        board.castlingRights = castlingRights;
        board.historyLength = historyLength;
        board.setupHistoryLength = setupHistoryLength;
        board.whiteCastled = whiteCastled;
        board.blackCastled = blackCastled;
        board.hashKey = hashKey;
        board.hashLock = hashLock;
        board.pawnKey = pawnKey;
        board.pawnLock = pawnLock;
        board.irreversibleCount = irreversibleCount;
        for (int i = 0; i < GAME_RECORD_SIZE; ++i) {
            board.gameHistory[i] = gameHistory[i];
            board.keyHistory[i] = keyHistory[i];
        }
        board.plyLists[0] = plyList;
        board.currentList = currentList;
        board.emptySquares = ~(board.wPieces | board.bPieces);
    }

private:
    SquareArray squares;
    i32 sideToMove, epSquare, whiteKingSquare, blackKingSquare, fiftyMoveCounter;
    i32 castlingRights, historyLength, setupHistoryLength;
    u8 whiteCastled, blackCastled;
    u32 hashKey, hashLock, pawnKey, pawnLock;
    i32 irreversibleCount;
    HistoryEntry gameHistory[GAME_RECORD_SIZE];
    u32 keyHistory[GAME_RECORD_SIZE];
    PlyMoveList plyList;
    PlyMoveList* currentList;
};

}  // namespace

// Clears every word, so testBit reports no win until load or generate fills the table.
KpkDatabase::KpkDatabase() {
    for (u32& w : words) w = 0;
}

// Function-local static: built on the first call, and the same object is returned after that.
KpkDatabase& getKpkDatabase() {
    static KpkDatabase database;
    return database;
}

// Bit n lives in bit n & 31 of word n >> 5, the layout generate writes; the mask keeps the word
// index inside 0..8191 for any index.
bool KpkDatabase::testBit(u32 index) const {
    return (words[(index >> 5) & (KPK_WORDS - 1)] >> (index & 31)) & 1u;
}

// Row times 4 plus file: square 9 (row 1, file b) gives 5. A file e-h square would collide with
// the next row (8 and 12 both give 4), so callers normalise the pawn to files a-d first.
int kpkPawnIndex(int square) { return (square >> 3) * 4 + (square & 3); }

u32 KpkDatabase::index(const Board& board) {
    int pawnSideKing;
    int loneKing;
    int pawn;
    bool pawnSideToMove;
    // The first branch reads the white pawn and mirrors all three squares with ^7 when the pawn
    // stands on files e-h. The second branch reads the black pawn and flips ranks with ^56, or
    // with ^63 to flip and mirror at once. For example, a black pawn on 50 becomes 10, and one on
    // 53 also becomes 10.
    if (board.pieceCounters.blackTotal == 1) {
        pawn = lowestSquare(board.wPawns);
        pawnSideKing = board.whiteKingSquare;
        loneKing = board.blackKingSquare;
        if ((pawn & 7) > 3) {
            pawn = mirrorFile(pawn);
            pawnSideKing = mirrorFile(pawnSideKing);
            loneKing = mirrorFile(loneKing);
        }
        // Bit 0 records whether the pawn side moves, not whether white moves.
        pawnSideToMove = board.sideToMove == WHITE;
    } else {
        pawn = lowestSquare(board.bPawns);
        pawnSideKing = board.blackKingSquare;
        loneKing = board.whiteKingSquare;
        const int mirror = (pawn & 7) > 3 ? 63 : 56;
        pawn ^= mirror;
        pawnSideKing ^= mirror;
        loneKing ^= mirror;
        pawnSideToMove = board.sideToMove == BLACK;
    }
    // Uses the normalised squares, so both colour cases share one table.
    return bitIndex(pawnSideToMove ? 1 : 0, pawnSideKing, loneKing, kpkPawnIndex(pawn));
}

// A failed open leaves count at 0 and is caught by the isOpen test.
void readWordFile(const std::string& path, u32* destination) {
    std::cout << "Loading " << path << " ... " << std::flush;
    // Never more than the bitbase holds, whatever the file's size; a shorter
    // file fills the words it holds. A file that cannot be read to its end is
    // no bitbase, like one that does not open.
    unsigned char bytes[KPK_FILE_BYTES];
    InputFile in;
    const std::size_t count = in.open(path) ? in.read(bytes, sizeof bytes) : 0;
    // A read that fails partway ends the program just like a failed open.
    if (!in.isOpen() || in.readFailed()) {
        std::cout << "\n"
                  << FRAME << "\n"
                  << "ERROR in kedb\n"
                  << "Couldn't open " << path << "\n"
                  << "Tavi can't play with full strength now ... \n"
                  << FRAME << std::endl;
        // Exits instead of returning, so callers see no failure value.
        std::exit(1);
    }
    // Only whole 4-byte groups are used: 10 bytes fill words 0 and 1, the last 2 bytes are
    // dropped, and later words keep their old values.
    for (std::size_t i = 0; i + 4 <= count; i += 4)
        destination[i / 4] = u32(bytes[i]) | u32(bytes[i + 1]) << 8 | u32(bytes[i + 2]) << 16 | u32(bytes[i + 3]) << 24;
    std::cout << "OK\n" << std::endl;
}

// Zeroes first so words past the end of a short file read as no win; the result is true because a
// failed read exits inside readWordFile.
bool KpkDatabase::load() {
    for (u32& w : words) w = 0;
    readWordFile(KPK_FILE_NAME, words);
    return true;
}

// Serialises each word low byte first, the order readWordFile decodes.
bool KpkDatabase::write(const std::string& path, const u32* source) {
    std::cout << "Writing data ... " << std::flush;
    unsigned char bytes[KPK_FILE_BYTES];
    for (int i = 0; i < KPK_WORDS; ++i) {
        const u32 w = source[i];
        bytes[4 * i] = u8(w);
        bytes[4 * i + 1] = u8(w >> 8);
        bytes[4 * i + 2] = u8(w >> 16);
        bytes[4 * i + 3] = u8(w >> 24);
    }
    // Replaced as a whole, like a book: never a short file under the final
    // name, never a write through a link that stands at the temporary's name.
    ReplacingFile file;
    if (file.open(path)) {
        file.write(bytes, KPK_FILE_BYTES);
        // Only a commit that reports REPLACED counts as success; an open that later fails to
        // replace falls through to the error message and false.
        if (file.commit() == ReplacingFile::Commit::REPLACED) {
            std::cout << "OK\n" << std::endl;
            return true;
        }
    }
    std::cout << "\nERROR in kedb\n"
              << "Couldn't open " << path << refusalReason(file.heldByAnotherEngine()) << std::endl;
    return false;
}

// The caller's squares must hold the men. The key loop reads wPieces and bPieces, so it must come
// after setupBitboards.
void setupFromSquares(Board& board, int sideToMove, const SquareArray& squares) {
    board.castlingRights = 0;
    board.epSquare = 0;
    board.fiftyMoveCounter = 0;
    board.irreversibleCount = 0;
    board.historyLength = 1;
    board.setupHistoryLength = 1;
    board.sideToMove = sideToMove;
    board.setupBitboards(squares);
    board.countMaterial();
    // Keys are not needed by the generator, but a set-up board is a whole
    // position: make and unmake keep keys that match the men.
    // Composed over the occupied squares only, as the from-scratch rule does over all.
    const Hash::KeyTable& keys = board.hash->keyTable();
    const Hash::KeyTable& locks = board.hash->lockTable();
    const PawnHash::KeyTable& pawnKeys = board.pawnHash->keyTable();
    const PawnHash::KeyTable& pawnLocks = board.pawnHash->lockTable();
    u32 key = 0, lock = 0, pawnKey = 0, pawnLock = 0;
    // Keys use the same XOR composition as from scratch, but skip empty squares.
    u64 occupied = board.wPieces | board.bPieces;
    while (occupied) {
        const int s = popSquare<Scan::Up>(occupied);
        const bool white = squares.colour(s) == WHITE;
        const int piece = squares.piece(s);
        // Key rows match the pieceCount layout (white at type, black at 7 + type); the pawn key
        // uses row 0 for white and 1 for black.
        const int row = white ? piece : 7 + piece;
        key ^= keys[row][s];
        lock ^= locks[row][s];
        if (piece == PAWN) {
            pawnKey ^= pawnKeys[white ? 0 : 1][s];
            pawnLock ^= pawnLocks[white ? 0 : 1][s];
        }
    }
    board.hashKey = key;
    board.hashLock = lock;
    board.pawnKey = pawnKey;
    board.pawnLock = pawnLock;
}

void KpkDatabase::generate(const std::string& path) {
    Board& board = getBoard();
    // Taken before any setupFromSquares call overwrites the game position.
    const BoardSnapshot saved(board);

    // 262144 bytes, one per (side, white king, black king, pawn index), all starting UNDECIDED.
    std::vector<u8> work(std::size_t(2) * 64 * 64 * 32, UNDECIDED);

    int legal = 0;
    int phaseZeroWins = 0;
    for (int side = 0; side < 2; ++side) {
        for (int i = 0; i < 64; ++i) {
            for (int j = 0; j < 64; ++j) {
                // Pawn indices 4..27 are rows 1-6 on files a-d; p = row * 8 + file, so pi 5 gives
                // square 9.
                for (int pi = 4; pi < 28; ++pi) {
                    const int p = (pi >> 2) * 8 + (pi & 3);
                    u8& entry = work[workIndex(side, i, j, pi)];
                    // Kings on adjacent or equal squares, or a king on the pawn's square, can
                    // never occur.
                    bool impossible = kingDistance[i][j] < 2 || i == p || j == p;
                    // The pawn attacks p - 7 and p - 9 because its rows count down towards
                    // promotion; file a has no p - 9 target, which would wrap to the previous
                    // row's h file. With the lone king to move, standing in check is allowed.
                    if (side == SIDE_PAWN && (j == p - 7 || (j == p - 9 && (p & 7) != 0)))
                        impossible = true;  // the lone king would stand in check
                    if (impossible) {
                        entry = IMPOSSIBLE;
                        continue;
                    }
                    ++legal;
                    // Phase 0 win: a pawn on row 1 with the pawn side to move, its promotion
                    // square q = p - 8 free of kings, and the lone king either out of reach of q
                    // or facing a white king next to q. For example, p = 9 gives q = 1.
                    if (side == SIDE_PAWN && (p >> 3) == 1) {
                        const int q = p - 8;
                        if (i != q && j != q && (kingDistance[j][q] > 1 || kingDistance[i][q] == 1)) {
                            entry = WON;
                            ++phaseZeroWins;
                        }
                    }
                }
            }
        }
    }
    std::cout << "Legal Positions: " << legal << "\n";
    std::cout << "Won Positions after Phase 0 = " << phaseZeroWins << "\n";

    // Phases alternate sides, starting with the lone king to move.
    int totalWins = phaseZeroWins;
    int side = SIDE_LONE_KING;
    for (int phase = 1;; ++phase) {
        std::cout << "Phase = " << phase
                  << (side == SIDE_LONE_KING ? " ... Black To Move" : " ... White To Move") << "\n";
        int marked = 0;
        // A phase marks one side's table but reads only the other side's table, so its own marks
        // never feed back into the same phase.
        const int other = side ^ 1;
        SquareArray squares;
        for (int i = 0; i < 64; ++i) {
            for (int j = 0; j < 64; ++j) {
                for (int pi = 4; pi < 28; ++pi) {
                    u8& entry = work[workIndex(side, i, j, pi)];
                    if (entry != UNDECIDED) continue;
                    const int p = (pi >> 2) * 8 + (pi & 3);
                    squares.clear();
                    squares.set(i, WHITE, KING);
                    squares.set(j, BLACK, KING);
                    squares.set(p, WHITE, PAWN);
                    // The board is rebuilt from scratch for each undecided entry, so nothing
                    // carries over between entries.
                    setupFromSquares(board, side == SIDE_PAWN ? WHITE : BLACK, squares);
                    board.generateMoves(0, true);
                    const PlyMoveList& list = board.plyLists[0];
                    int legalMoves = 0;
                    bool won = false;
                    bool refuted = false;
                    for (int m = 0; m < list.count && !won && !refuted; ++m) {
                        // Only moves this accepts count as legal and are unmade.
                        if (!board.makeMoveIfKingSafe(list.moves[m])) continue;
                        ++legalMoves;
                        u8 value = UNDECIDED;
                        // A move that leaves no white pawn, by capture or by promotion, keeps
                        // UNDECIDED and so counts as not won here.
                        if (board.wPawns != 0)
                            value = work[workIndex(other, board.whiteKingSquare,
                                                   board.blackKingSquare,
                                                   kpkPawnIndex(lowestSquare(board.wPawns)))];
                        board.unmakeMove();
                        // The pawn side wins if any move reaches a won position; the lone king
                        // refutes if any move reaches one that is not won. Either result ends the
                        // move loop early.
                        if (side == SIDE_PAWN) won = value == WON;
                        else refuted = value != WON;
                    }
                    // With no legal move, or one refuting move, the lone-king position is not
                    // marked.
                    if (side == SIDE_LONE_KING) won = legalMoves > 0 && !refuted;
                    if (won) {
                        entry = WON;
                        ++marked;
                    }
                }
            }
        }
        // A phase that marks nothing ends the loop. The other side's next phase would read a table
        // unchanged since its last pass, so it could mark nothing either.
        if (marked == 0) break;
        totalWins += marked;
        std::cout << "Won Positions = " << totalWins << "\n";
        side ^= 1;
    }

    int legalCount[2] = {0, 0};
    int drawCount[2] = {0, 0};
    for (u32& w : words) w = 0;
    for (int s = 0; s < 2; ++s) {
        for (int i = 0; i < 64; ++i) {
            for (int j = 0; j < 64; ++j) {
                for (int pi = 0; pi < 32; ++pi) {
                    const u8 entry = work[workIndex(s, i, j, pi)];
                    if (pi < 4 || pi >= 28) continue;  // ranks 8 and 1 hold no pawn
                    if (entry != IMPOSSIBLE) ++legalCount[s];
                    if (entry == UNDECIDED) ++drawCount[s];
                    if (entry == WON) {
                        const u32 n = bitIndex(s, i, j, pi);
                        // Example: bitIndex(1, 0, 1, 4) = 32897 sets bit 1 of word 1028.
                        words[n >> 5] |= 1u << (n & 31);
                    }
                }
            }
        }
    }
    // Printed counts are doubled to cover the file-mirrored pawns on files e-h, which the table
    // folds onto a-d.
    std::cout << "WTM -- Legal Positions = " << 2 * legalCount[SIDE_PAWN] << "\n";
    std::cout << "WTM -- Draws           = " << 2 * drawCount[SIDE_PAWN] << "\n";
    std::cout << "BTM -- Legal Positions = " << 2 * legalCount[SIDE_LONE_KING] << "\n";
    std::cout << "BTM -- Draws           = " << 2 * drawCount[SIDE_LONE_KING] << std::endl;

    // The board goes back before writing, so a failed write still leaves the game position in
    // place.
    saved.restore(board);
    write(path, words);
}
