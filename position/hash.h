// Position keys and the two hash tables: the transposition table `Hash` and the
// pawn-structure table `PawnHash`.
//
// A position is named by a 32-bit key (slot index, repetition tests) and a 32-bit
// lock (confirms a hit), each the XOR of fixed random numbers per piece and square.
// Side to move, castling rights and the en-passant file are not in the key; the
// transposition table keeps them in the check byte of each entry instead.
#pragma once

#include <cstdint>

#include "position/types.h"

// Starts loading the cache line at p. The optimiser sees no effect in a bare
// prefetch: a caller that only works out a key and loads its slot would count
// as a pure function, and a call whose answer is dropped would be removed.
// The empty asm statement keeps it and costs no instruction.
inline void prefetchLine(const void* p) {
    __builtin_prefetch(p);
    asm volatile("" : : "r"(p));
}

// The random numbers must never change: opening-book files store positions by
// these keys. Two 16-bit multiply-with-carry generators, combined.
class KeyGenerator {
public:
    static constexpr u32 SEED_X = 0x12341234u;
    static constexpr u32 SEED_Y = 0xAFFEFADEu;

    constexpr u32 next() {
        x = 18000u * (x & 65535u) + (x >> 16);
        y = 30903u * (y & 65535u) + (y >> 16);
        return (x << 16) + (y & 65535u);
    }
    constexpr void skip(int draws) {
        for (int i = 0; i < draws; ++i) next();
    }
    constexpr u32 stateX() const { return x; }
    constexpr u32 stateY() const { return y; }

private:
    u32 x = SEED_X;
    u32 y = SEED_Y;
};

// The key numbers, drawn at compile time. Being constant, they cannot alias the
// Board's key words: make and unmake read each number once per move, with no
// pointer to follow.
struct PositionKeyTables {
    u32 key[14][64];   // [piece type, 7 + type for black][square]
    u32 lock[14][64];
};
struct PawnKeyTables {
    u32 key[2][64];    // [0 white, 1 black][square]
    u32 lock[2][64];
};
// The position keys take these draws; the pawn keys continue after them.
constexpr int HASH_KEY_DRAWS = 7 * 4 * 64;

constexpr PositionKeyTables drawPositionKeys() {
    PositionKeyTables t{};
    KeyGenerator generator;
    for (int s = 0; s < 64; ++s) {
        for (int p = 0; p < 7; ++p) {
            t.key[p][s] = generator.next();
            t.key[p + 7][s] = generator.next();
            t.lock[p][s] = generator.next();
            t.lock[p + 7][s] = generator.next();
        }
    }
    return t;
}
// Each table starts from the fixed seeds on its own, which gives the same
// numbers whatever else was drawn before.
constexpr PawnKeyTables drawPawnKeys() {
    PawnKeyTables t{};
    KeyGenerator generator;
    generator.skip(HASH_KEY_DRAWS);
    for (int s = 0; s < 64; ++s) {
        t.key[0][s] = generator.next();
        t.key[1][s] = generator.next();
        t.lock[0][s] = generator.next();
        t.lock[1][s] = generator.next();
    }
    return t;
}
inline constexpr PositionKeyTables positionKeys = drawPositionKeys();
inline constexpr PawnKeyTables pawnKeys = drawPawnKeys();

// XORed into the key (not the lock) by a null move.
constexpr u32 NULL_MOVE_KEY = 0xCCAFFECCu;

// Bounds kept in bits 8-11 of an entry's state; NO_BOUND in a probe answer
// that carries only the move.
enum Bound : int { NO_BOUND = 0, EXACT = 1, LOWER_BOUND = 2, UPPER_BOUND = 3 };

// One transposition-table record.
// state: bits 0-2 en-passant file, 3-6 castling rights, 7 white to move (bits 0-7
// are the check byte), 8-11 bound, 12-23 depth in sixteenths of a ply (0 = free
// slot), 24-31 age.
struct HashEntry {
    u32 lock = 0;
    i32 score = 0;
    Move move;
    u32 state = 0;

    // Every field is masked to its width, so none can spill into another.
    void setState(int depth, int side, int castling, int ep, int age, int bound);
    // The state without bound and age, as a probe query at the root.
    void setRootState(u32 positionLock, int depth, int side, int castling, int ep);

    u32 checkByte() const { return state & 0xFFu; }
    Bound bound() const { return Bound((state >> 8) & 0xFu); }
    int depth() const { return int((state >> 12) & 0xFFFu); }
    int age() const { return int(state >> 24); }
    int enPassantFile() const { return int(state & 7u); }
    int castling() const { return int((state >> 3) & 0xFu); }
    bool whiteToMove() const { return (state & 0x80u) != 0; }
};
static_assert(sizeof(HashEntry) == 16, "HashEntry is four 32-bit words");

class Hash {
public:
    using KeyTable = u32[14][64];  // [piece type, 7 + type for black][square]
    static constexpr int MAX_REHASH = 4;
    static constexpr int FOUND_SLOTS = 10;
    static constexpr int MIN_ENTRIES = 1024;

    // Prints "Allocating  <kB> kBytes for hash ... OK" on standard output; a failed
    // allocation prints a message and ends the program with status 1.
    explicit Hash(std::int64_t sizeInBytes);
    ~Hash();
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;

    // Largest power of two n with 16 n <= bytes, at least 1024, at most what the
    // build can address and 2^32.
    static std::int64_t entryCountFor(std::int64_t sizeInBytes);

    // Compositions over a square array: a square counts as white when its colour
    // code is 2 and as black otherwise.
    u32 keyFromScratch(const SquareArray& position) const;
    u32 lockFromScratch(const SquareArray& position) const;

    // The caller fills query with the lock and a state holding the check byte and
    // the depth wanted; index is the position key. True when the position was
    // found: with score, move and state when the stored depth is enough, with the
    // move only (bound 0) otherwise.
    bool probe(HashEntry& query, u32 index);
    // Always writes: a free slot, the same position at no greater depth, an entry
    // older than rootAge, else the shallowest of the four slots.
    bool store(const HashEntry& entry, u32 index, int rootAge);

    // Prints "Clearing Hash ... OK." on standard output. Locks and states go to 0
    // (score and move stay), statistics go to 0.
    void clear();

    std::int64_t sizeInBytes() const { return entryCount_ * std::int64_t(sizeof(HashEntry)); }
    std::int64_t entryCount() const { return entryCount_; }
    u32 indexMask() const { return indexMask_; }
    int maxRehash() const { return MAX_REHASH; }
    const HashEntry& entryAt(u32 index) const { return entries[index & indexMask_]; }
    // Starts loading the slots a probe at index reads; their run of four may
    // reach into a second cache line.
    void prefetch(u32 index) const {
        prefetchLine(&entries[index & indexMask_]);
        prefetchLine(&entries[(index + MAX_REHASH - 1) & indexMask_]);
    }
    const KeyTable& keyTable() const { return positionKeys.key; }
    const KeyTable& lockTable() const { return positionKeys.lock; }

    // Statistics, shown by the debug command.
    std::int64_t foundCount(int slot) const { return foundCount_[slot]; }
    std::int64_t insertFree() const { return insertFree_; }
    std::int64_t insertDepth() const { return insertDepth_; }
    std::int64_t insertAge() const { return insertAge_; }
    std::int64_t insertUnsafe() const { return insertUnsafe_; }
    std::int64_t insertFailed() const { return insertFailed_; }

private:
    void resetStatistics();

    HashEntry* entries = nullptr;
    std::int64_t entryCount_ = 0;
    u32 indexMask_ = 0;
    std::int64_t foundCount_[FOUND_SLOTS];
    std::int64_t insertFree_ = 0;
    std::int64_t insertDepth_ = 0;
    std::int64_t insertAge_ = 0;
    std::int64_t insertUnsafe_ = 0;
    std::int64_t insertFailed_ = 0;
    // Nothing stored since the table was zeroed: clear can skip the memory pass.
    bool clean = true;
};

// One pawn-structure record, written by the evaluation.
// info: bits 0-1 the game phase (kind) that made the entry, bit 16 + f set when
// file f holds no white pawn, bit 24 + f when it holds no black pawn.
struct PawnHashEntry {
    u32 lock = 0;
    u32 info = 0;
    std::int16_t score = 0;
    u8 whitePassedFiles = 0;
    u8 blackPassedFiles = 0;

    int kind() const { return int(info & 3u); }
    u32 noWhitePawnOnFile(int file) const { return info & (1u << (16 + file)); }
    u32 noBlackPawnOnFile(int file) const { return info & (1u << (24 + file)); }
};
static_assert(sizeof(PawnHashEntry) == 12, "PawnHashEntry is 12 bytes");

class PawnHash {
public:
    using KeyTable = u32[2][64];  // [0 white, 1 black][square]
    static constexpr int MIN_ENTRIES = 1024;

    // Prints "Allocating  <kB> kBytes for pawn hash ... OK" on standard output.
    // Its keys continue the generator where the Hash tables left it.
    explicit PawnHash(std::int64_t sizeInBytes);
    ~PawnHash();
    PawnHash(const PawnHash&) = delete;
    PawnHash& operator=(const PawnHash&) = delete;

    // Largest power of two n with 12 n <= bytes, at least 1024, at most what the
    // build can address and 2^32.
    static std::int64_t entryCountFor(std::int64_t sizeInBytes);

    u32 keyFromScratch(const SquareArray& position) const;
    u32 lockFromScratch(const SquareArray& position) const;

    // The entry at key's slot when its lock and kind match, else null. A lock of 0
    // (a position without pawns) never matches: it marks an empty slot.
    const PawnHashEntry* probe(u32 lock, int kind, u32 key);
    // Overwrites key's slot and returns it.
    const PawnHashEntry& store(const PawnHashEntry& entry, u32 key);

    // Prints "Clearing PHash ... OK." on standard output; empties every entry.
    void clear();

    std::int64_t sizeInBytes() const { return entryCount_ * std::int64_t(sizeof(PawnHashEntry)); }
    std::int64_t entryCount() const { return entryCount_; }
    u32 indexMask() const { return indexMask_; }
    const PawnHashEntry& entryAt(u32 index) const { return entries[index & indexMask_]; }
    void prefetch(u32 index) const { prefetchLine(&entries[index & indexMask_]); }
    const KeyTable& keyTable() const { return pawnKeys.key; }
    const KeyTable& lockTable() const { return pawnKeys.lock; }

    std::int64_t foundCount() const { return foundCount_; }
    std::int64_t notFoundCount() const { return notFoundCount_; }
    std::int64_t insertCount() const { return insertCount_; }

private:
    PawnHashEntry* entries = nullptr;
    std::int64_t entryCount_ = 0;
    u32 indexMask_ = 0;
    std::int64_t foundCount_ = 0;
    std::int64_t notFoundCount_ = 0;
    std::int64_t insertCount_ = 0;
    bool clean = true;
};
