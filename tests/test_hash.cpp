/*
 * Tests the position-hashing code. They cover the key generator's pinned draws and the key and
 * lock tables filled from it, full-board keys of the start position, how a byte budget becomes an
 * entry count and an allocation line, and how an entry's state word is packed. They also cover the
 * probe and replacement rules of the main and pawn tables. Most tables are built with 0 bytes,
 * which the size cases show gives 1024 entries, inside a CoutCapture that takes the allocation and
 * clearing lines. The probe and store test runs scripted steps against one table, clearing it
 * before each case.
 */
#include <gtest/gtest.h>

#include "tests/cout_capture.h"

#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "position/hash.h"

namespace {

// Square 0 is the first file of black's back rank: 0-7 black pieces, 8-15 black pawns, 48-55 white
// pawns, 56-63 white pieces. Calling clear() first leaves every other square empty.
SquareArray startPosition() {
    SquareArray a;
    a.clear();
    const int back[8] = {ROOK, KNIGHT, BISHOP, QUEEN, KING, BISHOP, KNIGHT, ROOK};
    for (int f = 0; f < 8; ++f) {
        a.set(f, BLACK, back[f]);
        a.set(8 + f, BLACK, PAWN);
        a.set(48 + f, WHITE, PAWN);
        a.set(56 + f, WHITE, back[f]);
    }
    return a;
}

}  // namespace

TEST(Keys, GeneratorReferenceValues) {
    KeyGenerator g;
    EXPECT_EQ(g.next(), 0xFA7414B0u);
    EXPECT_EQ(g.next(), 0x013FC01Cu);
    EXPECT_EQ(g.next(), 0xE27A7DC5u);
    EXPECT_EQ(g.next(), 0x22779A69u);
    // 7*4*64 + 4*64 - 4 = 2044 draws are skipped, so with the four taken above the state is
    // checked after 2048 draws in all.
    g.skip(7 * 4 * 64 + 4 * 64 - 4);
    EXPECT_EQ(g.stateX(), 0x204B2A5Cu);
    EXPECT_EQ(g.stateY(), 0x274B2292u);
}

TEST(Keys, TablesFollowTheDrawOrderAndStartPositionKeys) {
    CoutCapture quiet;
    Hash hash(0);
    PawnHash pawnHash(0);
    // These are the four draws pinned by the generator test, so the tables are filled in a fixed
    // order from that one sequence.
    EXPECT_EQ(hash.keyTable()[0][0], 0xFA7414B0u);
    EXPECT_EQ(hash.keyTable()[7][0], 0x013FC01Cu);
    EXPECT_EQ(hash.lockTable()[0][0], 0xE27A7DC5u);
    EXPECT_EQ(hash.lockTable()[7][0], 0x22779A69u);
    EXPECT_EQ(hash.keyTable()[PAWN][0], 0x8D64D45Du);

    SquareArray a = startPosition();
    EXPECT_EQ(hash.keyFromScratch(a), 0x649C3A27u);
    EXPECT_EQ(hash.lockFromScratch(a), 0x7ECE36E2u);
    EXPECT_EQ(pawnHash.keyFromScratch(a), 0x23F896CBu);
    EXPECT_EQ(pawnHash.lockFromScratch(a), 0x817AD7D9u);

    // A second pair built later draws the very same numbers.
    Hash again(0);
    PawnHash pawnAgain(0);
    EXPECT_EQ(again.keyFromScratch(a), 0x649C3A27u);
    EXPECT_EQ(pawnAgain.lockFromScratch(a), 0x817AD7D9u);

    // Both tables give 0 for an empty board.
    SquareArray empty;
    empty.clear();
    EXPECT_EQ(hash.keyFromScratch(empty), 0u);
    EXPECT_EQ(pawnHash.lockFromScratch(empty), 0u);
}

// Each count is the largest power of two whose entries fit the budget, never below 1024, at 16
// bytes per hash entry and 12 per pawn entry. For example, 32768/16 = 2048 gives 2048, while
// 32767/16 = 2047.9 drops to 1024. For pawns, 24576/12 = 2048 but 24575/12 drops to 1024.
// 20000000/12 is about 1666666, which gives 2^20.
TEST(HashSizes, EntryCountsAndAllocationLines) {
    struct Case { std::int64_t bytes; std::int64_t hashEntries; std::int64_t pawnEntries; };
    const Case cases[] = {
        {20000000, 1048576, 1048576},
        {4000000, 131072, 262144},
        {0, 1024, 1024},
        {-5, 1024, 1024},
        {32767, 1024, 2048},
        {32768, 2048, 2048},
        {24575, 1024, 1024},
        {24576, 1024, 2048},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hash::entryCountFor(c.bytes), c.hashEntries) << c.bytes;
        EXPECT_EQ(PawnHash::entryCountFor(c.bytes), c.pawnEntries) << c.bytes;
    }
    // Capped to what a 32-bit index can reach and the build can address.
    const std::int64_t cap = sizeof(void*) == 8 ? (std::int64_t(1) << 32) : (std::int64_t(1) << 27);
    EXPECT_EQ(Hash::entryCountFor(INT64_MAX), cap);

    struct Line { std::int64_t bytes; bool pawn; const char* text; };
    // The kBytes figure is entries times entry size over 1024. For example, 1048576*16 = 16777216
    // bytes gives 16384, and 262144*12 gives 3072.
    const Line lines[] = {
        {20000000, false, "Allocating  16384 kBytes for hash ... OK\n"},
        {4000000, true, "Allocating  3072 kBytes for pawn hash ... OK\n"},
        {0, false, "Allocating  16 kBytes for hash ... OK\n"},
        {0, true, "Allocating  12 kBytes for pawn hash ... OK\n"},
    };
    for (const Line& l : lines) {
        CoutCapture out;
        if (l.pawn) {
            PawnHash table(l.bytes);
            EXPECT_EQ(table.sizeInBytes(), 12 * table.entryCount());
        } else {
            Hash table(l.bytes);
            EXPECT_EQ(table.sizeInBytes(), 16 * table.entryCount());
            // The mask equals the count minus one only because counts are powers of two, so index
            // & mask wraps an index into the table.
            EXPECT_EQ(table.indexMask(), u32(table.entryCount() - 1));
        }
        EXPECT_EQ(out.text(), l.text);
    }
}

#if !defined(__SANITIZE_ADDRESS__)
namespace {
// Caps the address space at 256 MiB, then asks for 2^30 bytes, which is 2^26 entries of 16 bytes.
// That cannot fit, so the constructor has to exit. EXPECT_EXIT runs this in a child process, so
// the limit does not reach the other tests.
void allocateBeyondLimit() {
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = rlim_t(256) << 20;
    setrlimit(RLIMIT_AS, &limit);
    Hash table(std::int64_t(1) << 30);
}
}  // namespace

TEST(HashSizesDeathTest, AllocationFailureEndsWithStatusOne) {
    if (sizeof(void*) != 8) GTEST_SKIP() << "address-space limit is tried on the native build only";
    EXPECT_EXIT(allocateBeyondLimit(), testing::ExitedWithCode(1), "not enough memory for the hash table");
}
#endif

// setState takes depth, side, castling, en-passant square, age and bound, and masks each to its
// field. En passant 9 keeps file 1, castling 31 keeps 4 bits (15), bound 17 keeps 1, depth keeps
// 12 bits and age keeps 8.
TEST(HashEntry, SetStateMasksEveryField) {
    HashEntry e;
    e.setState(5000, WHITE, 31, 9, 300, 17);
    EXPECT_EQ(e.enPassantFile(), 1);
    EXPECT_EQ(e.castling(), 15);
    EXPECT_TRUE(e.whiteToMove());
    EXPECT_EQ(e.bound(), 1);
    EXPECT_EQ(e.depth(), 5000 & 0xFFF);
    EXPECT_EQ(e.age(), 300 & 0xFF);
    e.setState(160, BLACK, CASTLE_WK | CASTLE_BQ, 20, 7, LOWER_BOUND);
    // The layout is: bits 0-2 file, 3-6 castling, 7 white to move, 8-9 bound, 12-23 depth, 24-31
    // age. 20 & 7 = 4, the two castling flags form 9, and black leaves bit 7 clear.
    EXPECT_EQ(e.state, (20u & 7) | 9u << 3 | 2u << 8 | 160u << 12 | 7u << 24);
    HashEntry root;
    // The root state stores the lock and sets castling 3, the white bit and depth 32, with bound
    // and age left at 0.
    root.setRootState(0xABCDu, 32, WHITE, 3, 0);
    EXPECT_EQ(root.lock, 0xABCDu);
    EXPECT_EQ(root.state, 3u << 3 | 0x80u | 32u << 12);
}

namespace {

// One position as the table sees it.
struct Pos {
    // Built as {lock} or {lock, side, castling, ep}; omitted fields stay white, no castling,
    // square 0.
    u32 lock;
    int side = WHITE;
    int castling = 0;
    int ep = 0;
};

// Used both for stored entries and for queries, so one helper decides what a position's lock and
// state look like on both sides of a match.
HashEntry entryOf(const Pos& p, int depth, int age, int bound, u32 move, int score) {
    HashEntry e;
    e.lock = p.lock;
    e.score = score;
    e.move = Move(move);
    e.setState(depth, p.side, p.castling, p.ep, age, bound);
    return e;
}

enum class Op { Store, Probe, Slot, Clear };

struct Step {
    Op op;
    Pos pos;
    u32 index = 0;
    int depth = 0;  // stored depth, or the query's depth
    int age = 0;    // stored age, or the root age of a store
    u32 move = 0;
    int score = 0;
    // Probe: found, and when found the bound and score expected (score of a
    // move-only answer stays the query's -1). Slot: the lock and depth held.
    bool found = false;
    // A probe step expects this bound. A store step uses it to carry the root age, since Step has
    // no field of its own for that.
    int bound = 0;
};

// The stored entry's age is age, while rootAge is what store compares ages against. An entry older
// than rootAge may be replaced.
Step store(Pos p, u32 index, int depth, int age, int rootAge, u32 move, int score = 0) {
    Step s{Op::Store, p, index, depth, age, move, score};
    s.bound = rootAge;  // reused as the root age of the store
    return s;
}
// By default a probe step expects a miss. The default score of -1 matches the query's own score,
// so a move-only answer is seen to leave the score alone.
Step probe(Pos p, u32 index, int depth, bool found, u32 move = 0, int bound = 0, int score = -1) {
    Step s{Op::Probe, p, index, depth, 0, move, score};
    s.found = found;
    s.bound = bound;
    return s;
}
// The expected lock travels in Pos; a lock of 0 and depth 0 means the slot is free.
Step slot(u32 index, u32 lock, int depth) {
    Step s{Op::Slot, Pos{lock}, index, depth};
    return s;
}
Step clearTable() { return Step{Op::Clear, Pos{0}}; }

// Five distinct nonzero locks, so none can match a free slot.
constexpr u32 A = 0x1111u, B = 0x2222u, C = 0x3333u, D = 0x4444u, Q = 0x5555u;

}  // namespace

TEST(HashTable, ProbeAndStoreRules) {
    struct Case { const char* name; std::vector<Step> steps; };
    // A probe looks at four slots from its index, wrapping from 1023 to 0, and stops at a free
    // slot. When storing into a full run, an entry older than the root age goes first, then the
    // first shallowest. For example, with B30, C10, D20 and Q10, A40 lands in 101. If D's age is 3
    // against root age 5, A40 lands in 102 instead.
    const Case cases[] = {
        {"found at full depth copies score, move and state",
         {store({A}, 100, 160, 5, 5, 0x0A0B, 37), probe({A}, 100, 160, true, 0x0A0B, EXACT, 37)}},
        {"shallower entry answers with the move only",
         {store({A}, 100, 10, 5, 5, 0x0A0B, 37), probe({A}, 100, 12, true, 0x0A0B, NO_BOUND, -1)}},
        {"free slot stops the probe before a later match",
         {store({A}, 102, 16, 5, 5, 0x1), probe({A}, 100, 0, false), probe({A}, 102, 0, true, 0x1, EXACT, 0)}},
        {"probe looks at four slots only",
         {store({B}, 100, 16, 5, 5, 0), store({C}, 101, 16, 5, 5, 0), store({D}, 102, 16, 5, 5, 0),
          store({Q}, 103, 16, 5, 5, 0), store({A}, 104, 16, 5, 5, 0x2), probe({A}, 100, 0, false),
          probe({A}, 101, 0, true, 0x2, EXACT, 0)}},
        {"side to move, castling and en-passant file are part of the match",
         {store({A, WHITE, 1, 0}, 100, 16, 5, 5, 0x3), probe({A, BLACK, 1, 0}, 100, 0, false),
          probe({A, WHITE, 0, 0}, 100, 0, false), probe({A, WHITE, 1, 17}, 100, 0, false),
          // an a-file en-passant square looks like none
          probe({A, WHITE, 1, 16}, 100, 0, true, 0x3, EXACT, 0)}},
        {"run wraps around the end of the table",
         {store({B}, 1023, 16, 5, 5, 0), store({A}, 1023, 16, 5, 5, 0x4), slot(0, A, 16),
          probe({A}, 1023, 0, true, 0x4, EXACT, 0)}},
        {"full run without older entries replaces the first shallowest",
         {store({B}, 100, 30, 5, 5, 0), store({C}, 101, 10, 5, 5, 0), store({D}, 102, 20, 5, 5, 0),
          store({Q}, 103, 10, 5, 5, 0), store({A}, 100, 40, 5, 5, 0x5), slot(101, A, 40),
          slot(103, Q, 10), probe({C}, 100, 0, false)}},
        {"older entry gives way before a shallower one",
         {store({B}, 100, 30, 5, 5, 0), store({C}, 101, 10, 5, 5, 0), store({D}, 102, 20, 3, 5, 0),
          store({Q}, 103, 10, 5, 5, 0), store({A}, 100, 40, 5, 5, 0x5), slot(102, A, 40),
          slot(101, C, 10)}},
        {"deeper entry of the same position stays; the shallower goes to the next slot",
         {store({A}, 100, 20, 5, 5, 0x6, 11), store({A}, 100, 10, 5, 5, 0x7, 22), slot(100, A, 20),
          slot(101, A, 10), probe({A}, 100, 0, true, 0x6, EXACT, 11)}},
        {"deeper entry older than the root age is replaced",
         {store({A}, 100, 20, 3, 5, 0x6, 11), store({A}, 100, 10, 5, 5, 0x7, 22), slot(100, A, 10),
          slot(101, 0, 0), probe({A}, 100, 0, true, 0x7, EXACT, 22)}},
        {"same position at the same depth is overwritten",
         {store({A}, 100, 20, 5, 5, 0x6, 11), store({A}, 100, 20, 5, 5, 0x8, 33), slot(101, 0, 0),
          probe({A}, 100, 20, true, 0x8, EXACT, 33)}},
        {"clear hides every entry and a cleared table fills again",
         {store({A}, 100, 20, 5, 5, 0x6), clearTable(), probe({A}, 100, 0, false), slot(100, 0, 0),
          clearTable(), store({A}, 100, 20, 5, 5, 0x9), probe({A}, 100, 0, true, 0x9, EXACT, 0),
          clearTable(), probe({A}, 100, 0, false)}},
    };
    CoutCapture quiet;
    Hash hash(0);
    for (const Case& c : cases) {
        // Every case starts from an empty 1024-entry table, so index 1023 is the last slot.
        hash.clear();
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            SCOPED_TRACE(std::string(c.name) + ", step " + std::to_string(i));
            switch (s.op) {
            case Op::Store:
                // Every store is expected to report success, even one that displaces another
                // position.
                EXPECT_TRUE(hash.store(entryOf(s.pos, s.depth, s.age, EXACT, s.move, s.score), s.index,
                                       s.bound));
                break;
            case Op::Probe: {
                // The query starts as UPPER_BOUND with score -1, so a hit can be seen to overwrite
                // them. A move-only answer instead sets NO_BOUND and keeps the -1.
                HashEntry query = entryOf(s.pos, s.depth, 0, UPPER_BOUND, 0, -1);
                const u32 queryState = query.state;
                ASSERT_EQ(hash.probe(query, s.index), s.found);
                if (!s.found) {
                    // A miss must leave the query's state word untouched.
                    EXPECT_EQ(query.state, queryState);
                    break;
                }
                EXPECT_EQ(query.move.word, s.move);
                EXPECT_EQ(query.bound(), s.bound);
                EXPECT_EQ(query.score, s.score);
                // On a move-only answer the query keeps its own depth, not the shallower stored
                // one.
                if (s.bound == NO_BOUND) {
                    EXPECT_EQ(query.depth(), s.depth);
                }
                break;
            }
            case Op::Slot:
                EXPECT_EQ(hash.entryAt(s.index).lock, s.pos.lock);
                EXPECT_EQ(hash.entryAt(s.index).depth(), s.depth);
                break;
            case Op::Clear:
                hash.clear();
                break;
            }
        }
    }
}

// Clearing zeroes lock and state, so the slot reads as free, but keeps score and move. It resets
// insertFree to 0 and prints its line even when nothing was stored.
TEST(HashTable, ClearKeepsScoreAndMoveAndPrintsItsLine) {
    CoutCapture out;
    Hash hash(0);
    hash.clear();  // nothing stored yet: same line
    hash.store(entryOf({A}, 32, 1, EXACT, 0x77, -45), 5, 0);
    hash.clear();
    const HashEntry& e = hash.entryAt(5);
    EXPECT_EQ(e.lock, 0u);
    EXPECT_EQ(e.state, 0u);
    EXPECT_EQ(e.score, -45);
    EXPECT_EQ(e.move.word, 0x77u);
    EXPECT_EQ(hash.insertFree(), 0);
    EXPECT_EQ(out.text(),
              "Allocating  16 kBytes for hash ... OK\nClearing Hash ... OK.\nClearing Hash ... OK.\n");
}

TEST(PawnHashTable, ProbeStoreAndClear) {
    CoutCapture out;
    PawnHash table(0);
    // An empty slot has lock 0 and kind 0, like a pawnless position: no match.
    EXPECT_EQ(table.probe(0, 0, 7), nullptr);

    PawnHashEntry e;
    e.lock = 0xBEEF;
    // The low bits hold kind 2. Bit 16+f is set for white file f and bit 24+f for black file f, so
    // files 0 and 7 report no pawn.
    e.info = 2u | 1u << 16 | 1u << (24 + 7);
    e.score = -12;
    e.whitePassedFiles = 0x81;
    // Index 7+1024 wraps to slot 7, which is where the probe below finds it.
    table.store(e, 7 + 1024);
    const PawnHashEntry* hit = table.probe(0xBEEF, 2, 7);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->score, -12);
    EXPECT_EQ(hit->whitePassedFiles, 0x81);
    EXPECT_TRUE(hit->noWhitePawnOnFile(0));
    EXPECT_FALSE(hit->noWhitePawnOnFile(1));
    EXPECT_TRUE(hit->noBlackPawnOnFile(7));
    EXPECT_FALSE(hit->noBlackPawnOnFile(0));
    EXPECT_EQ(table.probe(0xBEEF, 1, 7), nullptr);  // another phase
    EXPECT_EQ(table.probe(0xBEEE, 2, 7), nullptr);

    PawnHashEntry pawnless;  // lock 0 stored by a writer never answers
    table.store(pawnless, 9);
    EXPECT_EQ(table.probe(0, 0, 9), nullptr);

    table.clear();
    EXPECT_EQ(table.probe(0xBEEF, 2, 7), nullptr);
    // Clearing zeroes each slot's info and resets the insert count.
    EXPECT_EQ(table.entryAt(7).info, 0u);
    EXPECT_EQ(table.insertCount(), 0);
    table.clear();
    EXPECT_EQ(out.text(),
              "Allocating  12 kBytes for pawn hash ... OK\nClearing PHash ... OK.\nClearing PHash ... OK.\n");
}
