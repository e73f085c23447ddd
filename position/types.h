// Shared chess types: codes, the move word, square arrays, material counters,
// the game-record entry and the per-ply move list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using u8 = std::uint8_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i32 = std::int32_t;
using i64 = std::int64_t;

// Colour codes; the other colour is code ^ 3.
constexpr int EMPTY = 0;
constexpr int BLACK = 1;
constexpr int WHITE = 2;

// Piece codes.
constexpr int NO_PIECE = 0;
constexpr int PAWN = 1;
constexpr int KNIGHT = 2;
constexpr int BISHOP = 3;
constexpr int ROOK = 4;
constexpr int QUEEN = 5;
constexpr int KING = 6;

// Castling rights bits.
constexpr int CASTLE_WK = 1;
constexpr int CASTLE_WQ = 2;
constexpr int CASTLE_BK = 4;
constexpr int CASTLE_BQ = 8;

// One capacity for every per-move array: legal positions reach 218 moves.
constexpr int MAX_MOVES = 256;
// Ply lists, game record and key history share this size.
constexpr int MAX_PLY = 512;
constexpr int GAME_RECORD_SIZE = 512;
// Game-record entries a game move must leave free, so that the game-state
// update and a search started from the new position never run out of record
// (they share the 512 entries with the game).
constexpr int SEARCH_RECORD_RESERVE = 128;

inline constexpr int pieceValue[7] = {0, 100, 325, 325, 500, 950, 10000};
inline constexpr int signatureBit[7] = {0, 1, 2, 4, 8, 16, 0};

// Move flags (bits 24-29 of the move word).
constexpr u32 MOVE_CAPTURE = 1u << 24;
constexpr u32 MOVE_CASTLING = 1u << 25;
constexpr u32 MOVE_EN_PASSANT = 1u << 26;
constexpr u32 MOVE_DOUBLE_PUSH = 1u << 27;
constexpr u32 MOVE_PAWN = 1u << 28;
constexpr u32 MOVE_PROMOTION = 1u << 29;

class Board;

// The 32-bit move word: from 0-7, to 8-15, piece 16-18, captured 19-21,
// promotion piece minus 2 in 22-23, flags from bit 24. The word 0 is "no move"
// (and, given to make, the null move).
struct Move {
    u32 word = 0;

    constexpr Move() = default;
    constexpr explicit Move(u32 w) : word(w) {}
    static constexpr Move make(int from, int to, int piece, int captured = 0, u32 flags = 0) {
        return Move(u32(from) | u32(to) << 8 | u32(piece) << 16 | u32(captured) << 19 | flags);
    }

    constexpr int from() const { return int(word & 0xFF); }
    constexpr int to() const { return int((word >> 8) & 0xFF); }
    constexpr int piece() const { return int((word >> 16) & 7); }
    constexpr int capturedPiece() const { return int((word >> 19) & 7); }
    constexpr int promotionPiece() const { return int((word >> 22) & 3) + 2; }
    constexpr int promotionField() const { return int((word >> 22) & 3); }
    constexpr u32 flags() const { return word & 0xFF000000u; }
    constexpr bool isCapture() const { return (word & MOVE_CAPTURE) != 0; }
    constexpr bool isCastling() const { return (word & MOVE_CASTLING) != 0; }
    constexpr bool isEnPassant() const { return (word & MOVE_EN_PASSANT) != 0; }
    constexpr bool isDoublePush() const { return (word & MOVE_DOUBLE_PUSH) != 0; }
    constexpr bool isPawnMove() const { return (word & MOVE_PAWN) != 0; }
    constexpr bool isPromotion() const { return (word & MOVE_PROMOTION) != 0; }
    constexpr bool isNull() const { return word == 0; }

    constexpr void setFrom(int s) { word = (word & ~0xFFu) | u32(s & 0xFF); }
    constexpr void setTo(int s) { word = (word & ~0xFF00u) | u32(s & 0xFF) << 8; }
    constexpr void setPiece(int p) { word = (word & ~(7u << 16)) | u32(p & 7) << 16; }
    constexpr void setCapturedPiece(int p) { word = (word & ~(7u << 19)) | u32(p & 7) << 19; }
    constexpr void setPromotionField(int f) { word = (word & ~(3u << 22)) | u32(f & 3) << 22; }
    constexpr void setFlags(u32 f) { word = (word & 0x00FFFFFFu) | (f & 0xFF000000u); }
    constexpr void clear() { word = 0; }

    // Asymmetric on purpose: squares always, the promotion piece only when the
    // left operand is a promotion.
    constexpr bool operator==(const Move& b) const {
        if ((word & 0xFFFF) != (b.word & 0xFFFF)) return false;
        if (word & MOVE_PROMOTION) return ((word ^ b.word) & (3u << 22)) == 0;
        return true;
    }
    constexpr bool sameWord(const Move& b) const { return word == b.word; }

    std::string toCoordinates() const;
    std::string toSan(Board& board) const;
};
static_assert(sizeof(Move) == 4, "Move is one 32-bit word");

// Some list move equals the move, with the list move as the left operand.
bool containsMove(const Move& move, const std::vector<Move>& list);

struct SquareArray {
    u8 colours[64];
    u8 pieces[64];

    void clear() {
        for (int i = 0; i < 64; ++i) colours[i] = pieces[i] = 0;
    }
    void set(int square, int colour, int piece) {
        colours[square] = u8(colour);
        pieces[square] = u8(piece);
    }
    int colour(int square) const { return colours[square]; }
    int piece(int square) const { return pieces[square]; }
};
static_assert(sizeof(SquareArray) == 128, "colours then pieces");

struct PieceCounters {
    i32 pieceCount[14];  // white at type, black at 7 + type; kings not counted
    i32 whiteTotal;
    i32 blackTotal;
    i32 materialBalance;
    i32 whiteSignature;
    i32 blackSignature;

    void reset() {
        for (int i = 0; i < 14; ++i) pieceCount[i] = 0;
        whiteTotal = blackTotal = materialBalance = whiteSignature = blackSignature = 0;
    }
    void addWhite(int type) {
        ++pieceCount[type];
        ++whiteTotal;
        whiteSignature |= signatureBit[type];
        materialBalance += pieceValue[type];
    }
    void removeWhite(int type) {
        if (--pieceCount[type] == 0) whiteSignature &= ~signatureBit[type];
        --whiteTotal;
        materialBalance -= pieceValue[type];
    }
    void addBlack(int type) {
        ++pieceCount[7 + type];
        ++blackTotal;
        blackSignature |= signatureBit[type];
        materialBalance -= pieceValue[type];
    }
    void removeBlack(int type) {
        if (--pieceCount[7 + type] == 0) blackSignature &= ~signatureBit[type];
        --blackTotal;
        materialBalance += pieceValue[type];
    }
};

// One game-record entry: the move and the state of the position before it.
// state: bits 0-7 irreversible count, 8-15 fifty-move counter, 16-19
// castling rights, 20-27 en-passant square.
struct HistoryEntry {
    Move move;
    u32 state = 0;

    // Every field is masked to its width, so none can spill into another;
    // the counters keep their low 8 bits.
    static constexpr u32 packState(int irreversibleCount, int fiftyMoveCounter, int castlingRights, int epSquare) {
        return u32(irreversibleCount & 0xFF) | u32(fiftyMoveCounter & 0xFF) << 8 | u32(castlingRights & 0xF) << 16 |
               u32(epSquare & 0xFF) << 20;
    }

    constexpr int fiftyMoveCounter() const { return int((state >> 8) & 0xFFu); }
    constexpr int castlingRights() const { return int((state >> 16) & 0xFu); }
    constexpr int epSquare() const { return int((state >> 20) & 0xFFu); }
};
static_assert(sizeof(HistoryEntry) == 8, "game-record entry is two words");

struct PlyMoveList {
    i32 count;
    Move moves[MAX_MOVES];
    i32 scores[MAX_MOVES];
    i32 seeValues[MAX_MOVES];
    Move killer1;
    Move killer2;

    // Appends are bounded: a full list drops the move rather than overrun.
    void addMove(const Move& m) {
        if (count < MAX_MOVES) moves[count++] = m;
    }
    // Queen, rook, knight, bishop: the order is part of the behaviour.
    void addPromotions(Move& m);
    // Killers keep quiet moves only; a new one pushes the old first killer down.
    void updateKillers(const Move& m) {
        if (m.isCapture() || m.sameWord(killer1)) return;
        killer2 = killer1;
        killer1 = m;
    }
    // 1 or 2 when the move is that killer (killer on the left), else 0.
    int killerIndex(const Move& m) const {
        if (killer1 == m) return 1;
        if (killer2 == m) return 2;
        return 0;
    }
    Move findMove(int from, int to, int promotionType) const;
    std::vector<Move> collectSanCandidates(int fromSquare, int to, int promotion, bool fileKnown,
                                           bool rowKnown) const;
};

// Appends to a list like addMove and addPromotions, with the count kept
// aside until the appender goes: the count and the moves are both 32-bit
// words, so through the list itself every appended move would make the
// compiler read the count again.
class MoveAppender {
public:
    explicit MoveAppender(PlyMoveList& list) : list_(list), count_(std::size_t(list.count)) {}
    ~MoveAppender() { list_.count = i32(count_); }
    MoveAppender(const MoveAppender&) = delete;
    MoveAppender& operator=(const MoveAppender&) = delete;

    void addMove(const Move& m) {
        if (count_ < MAX_MOVES) list_.moves[count_++] = m;
    }
    // Queen, rook, knight, bishop: the order is part of the behaviour.
    void addPromotions(Move& m) {
        static constexpr int order[4] = {3, 2, 0, 1};
        for (int f : order) {
            m.setPromotionField(f);
            addMove(m);
        }
    }

private:
    PlyMoveList& list_;
    std::size_t count_;  // a word-sized index needs no sign extension per move
};

inline void PlyMoveList::addPromotions(Move& m) { MoveAppender(*this).addPromotions(m); }
