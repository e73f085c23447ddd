/*
 * Allocates and runs two hash tables, the transposition table and the pawn-structure table. Each
 * table turns a byte budget into a power-of-two slot count, so a key ANDed with indexMask_ picks a
 * slot, and gets zeroed memory that starts on a 2 MB boundary with a huge-page hint once it is
 * large enough. Hash probes and stores over a run of MAX_REHASH consecutive slots, which wraps
 * through the mask, and a hit needs both the lock and the check byte to match; PawnHash uses one
 * slot per key. Every store clears the clean flag, and clear skips its memory pass while the flag
 * is still set.
 */
#include "position/hash.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>

#if defined(__linux__) && __has_include(<sys/mman.h>)
#include <sys/mman.h>
#define TAVI_HUGE_PAGE_MAPPING 1
#endif

namespace {

// Largest power of two n with entrySize * n <= bytes, at least 1024, and no more
// than the build can address or a 32-bit index mask can cover.
std::int64_t powerOfTwoEntries(std::int64_t bytes, std::uint64_t entrySize) {
    // The index mask is a u32, hence 2^32 at most; the limit is halved until limit * entrySize
    // fits in size_t. With 16-byte entries on a 32-bit build, SIZE_MAX / 16 is 2^28 - 1, so the
    // limit ends at 2^27.
    std::uint64_t limit = std::uint64_t(1) << 32;
    std::uint64_t addressable = std::uint64_t(SIZE_MAX) / entrySize;
    while (limit > addressable) limit >>= 1;
    // Starting at 1024 gives a budget of zero, or of less than 1024 entries, 1024 entries anyway.
    // For 1,000,000 bytes of 16-byte entries, fit is 62500 and n doubles up to 32768, since 65536
    // would not fit.
    std::uint64_t n = 1024;
    if (bytes > 0) {
        std::uint64_t fit = std::uint64_t(bytes) / entrySize;
        while (n * 2 <= fit && n * 2 <= limit) n *= 2;
    }
    return std::int64_t(n);
}

// Every probe lands on a random slot of a table far larger than the caches.
// With small pages nearly each one also misses the address translation cache,
// and the page walk costs as much as the memory access; tables of 2 MB and
// more therefore start on a 2 MB boundary and ask for huge pages.
constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;

// Rounds up to a whole number of huge pages: 3 MB becomes 4 MB.
std::size_t roundedToHugePages(std::size_t bytes) {
    return (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
}

void* allocateAligned(std::size_t bytes) {
    // Small tables come from calloc, already zeroed, with no huge-page alignment.
    if (bytes < HUGE_PAGE) return std::calloc(1, bytes);
    const std::size_t rounded = roundedToHugePages(bytes);
    // Rejects a size whose rounding wrapped around, or one that leaves no room for the extra huge
    // page mapped below.
    if (rounded < bytes || rounded > SIZE_MAX - HUGE_PAGE) return nullptr;
#ifdef TAVI_HUGE_PAGE_MAPPING
    // Straight from the kernel, whose pages read as zero until first written:
    // a run that never touches a table (perft, say) pays neither for zeroing
    // it nor for its memory. One huge page more is mapped, and the parts
    // outside the aligned run are given back.
    void* mapped = mmap(nullptr, rounded + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(mapped);
    // Rounds the mapping's base up to the next 2 MB boundary. Suppose base lies 1 MB past a
    // boundary: head is 1 MB and is unmapped in front, the 1 MB left over behind start + rounded
    // is unmapped too, and exactly rounded bytes remain.
    const std::uintptr_t start = (base + HUGE_PAGE - 1) & ~std::uintptr_t(HUGE_PAGE - 1);
    const std::size_t head = std::size_t(start - base);
    if (head != 0) munmap(mapped, head);
    if (HUGE_PAGE - head != 0) munmap(reinterpret_cast<void*>(start + rounded), HUGE_PAGE - head);
    void* memory = reinterpret_cast<void*>(start);
    madvise(memory, rounded, MADV_HUGEPAGE);  // only a hint: without it the table works the same
    return memory;
#else
    // aligned_alloc needs a size that is a multiple of the alignment, which rounded is; its memory
    // is not zeroed, hence the memset.
    void* memory = std::aligned_alloc(HUGE_PAGE, rounded);
    if (memory != nullptr) std::memset(memory, 0, rounded);
    return memory;
#endif
}

// Must be given the same byte count as the allocation, so that it takes the same path: free for
// calloc memory below HUGE_PAGE, munmap of the rounded size above it.
void releaseAligned(void* memory, std::size_t bytes) {
#ifdef TAVI_HUGE_PAGE_MAPPING
    if (memory != nullptr && bytes >= HUGE_PAGE) {
        munmap(memory, roundedToHugePages(bytes));
        return;
    }
#else
    (void)bytes;
#endif
    std::free(memory);
}

// Zeroed memory for the entries; the program cannot run without its tables.
// Released with releaseAligned and the same size.
void* allocateZeroed(std::int64_t count, std::size_t entrySize, const char* what) {
    // A count whose byte size would overflow size_t is treated like a failed allocation.
    void* memory = std::uint64_t(count) <= SIZE_MAX / entrySize
                       ? allocateAligned(std::size_t(count) * entrySize)
                       : nullptr;
    if (memory == nullptr) {
        // "FAILED" ends the "Allocating ... " line that the constructor left open.
        std::cout << "FAILED" << std::endl;
        std::cerr << "tavi: not enough memory for the " << what << " ("
                  << count * std::int64_t(entrySize) << " bytes); lower its size in tavi.ini"
                  << std::endl;
        std::exit(1);
    }
    return memory;
}

// Any colour code other than WHITE counts as black.
bool isWhite(const SquareArray& position, int square) { return position.colour(square) == WHITE; }

}  // namespace

// Worked example: ep 3, castling 0xF, white to move, EXACT, depth 16 (one ply) and age 2 pack to
// 0x020101FB.
void HashEntry::setState(int depth, int side, int castling, int ep, int age, int bound) {
    state = (u32(ep) & 7u) | (u32(castling) & 0xFu) << 3 | (side == WHITE ? 0x80u : 0u) |
            (u32(bound) & 0xFu) << 8 | (u32(depth) & 0xFFFu) << 12 | (u32(age) & 0xFFu) << 24;
}

// Age 0 and NO_BOUND: the root query carries only the position and the depth it wants.
void HashEntry::setRootState(u32 positionLock, int depth, int side, int castling, int ep) {
    lock = positionLock;
    setState(depth, side, castling, ep, 0, NO_BOUND);
}

// ---------------------------------------------------------------------------
// Hash

Hash::Hash(std::int64_t sizeInBytes) {
    entryCount_ = entryCountFor(sizeInBytes);
    // entryCount_ is a power of two, so count - 1 keeps just the low index bits.
    indexMask_ = u32(entryCount_ - 1);
    // The count divided by 64 is the count times 16 bytes divided by 1024, in kilobytes.
    std::cout << "Allocating  " << entryCount_ / 64 << " kBytes for hash ... " << std::flush;
    entries = static_cast<HashEntry*>(allocateZeroed(entryCount_, sizeof(HashEntry), "hash table"));
    std::cout << "OK" << std::endl;
    // foundCount_ has no initialiser; this call is what sets it to zero.
    resetStatistics();
}

Hash::~Hash() { releaseAligned(entries, std::size_t(entryCount_) * sizeof(HashEntry)); }

std::int64_t Hash::entryCountFor(std::int64_t sizeInBytes) {
    return powerOfTwoEntries(sizeInBytes, sizeof(HashEntry));
}

void Hash::resetStatistics() {
    for (std::int64_t& c : foundCount_) c = 0;
    insertFree_ = insertDepth_ = insertAge_ = insertUnsafe_ = insertFailed_ = 0;
}

u32 Hash::keyFromScratch(const SquareArray& position) const {
    u32 key = 0;
    for (int s = 0; s < 64; ++s) {
        int piece = position.piece(s);
        // Row p holds white type p and row 7 + p black type p, so types run from 0 to 6.
        if (piece != NO_PIECE) key ^= positionKeys.key[isWhite(position, s) ? piece : 7 + piece][s];
    }
    return key;
}

u32 Hash::lockFromScratch(const SquareArray& position) const {
    u32 lock = 0;
    for (int s = 0; s < 64; ++s) {
        int piece = position.piece(s);
        if (piece != NO_PIECE) lock ^= positionKeys.lock[isWhite(position, s) ? piece : 7 + piece][s];
    }
    return lock;
}

// A slot with lock 0 ends the search, and slots after it in the run are never looked at.
bool Hash::probe(HashEntry& query, u32 index) {
    const u32 wantedCheck = query.checkByte();
    for (int i = 0; i < MAX_REHASH; ++i) {
        const HashEntry& slot = entries[(index + u32(i)) & indexMask_];
        if (slot.lock == 0) return false;
        if (slot.lock == query.lock && slot.checkByte() == wantedCheck) {
            // Counts hits by how far into the run they were found; i stays below MAX_REHASH, well
            // inside FOUND_SLOTS.
            ++foundCount_[i];
            if (slot.depth() >= query.depth()) {
                query.score = slot.score;
                query.move = slot.move;
                query.state = slot.state;
            } else {
                query.move = slot.move;
                // A shallower hit keeps the query's own check byte and depth but clears the bound
                // to NO_BOUND, so the caller may use only the move.
                query.state &= ~0xF00u;
            }
            return true;
        }
    }
    return false;
}

bool Hash::store(const HashEntry& entry, u32 index, int rootAge) {
    clean = false;
    const u32 check = entry.checkByte();
    const int depth = entry.depth();
    HashEntry* shallowest = nullptr;
    int shallowestDepth = 10000;
    for (int i = 0; i < MAX_REHASH; ++i) {
        HashEntry& slot = entries[(index + u32(i)) & indexMask_];
        const int slotDepth = slot.depth();
        // Depth 0 marks a free slot.
        if (slotDepth == 0) {
            ++insertFree_;
            slot = entry;
            return true;
        }
        // A deeper entry for the same position is kept, and the new entry can land in another slot
        // of the run.
        if (slot.lock == entry.lock && slot.checkByte() == check && slotDepth <= depth) {
            ++insertDepth_;
            slot = entry;
            return true;
        }
        // The first entry from an earlier search (age below rootAge) in the run is replaced.
        if (slot.age() < rootAge) {
            ++insertAge_;
            slot = entry;
            return true;
        }
        // The strict comparison keeps the earliest slot when depths tie.
        if (slotDepth < shallowestDepth) {
            shallowestDepth = slotDepth;
            shallowest = &slot;
        }
    }
    if (shallowest == nullptr) {  // unreachable: stored depths are below 4096
        ++insertFailed_;
        return false;
    }
    ++insertUnsafe_;
    *shallowest = entry;
    return true;
}

void Hash::clear() {
    std::cout << "Clearing Hash ... " << std::flush;
    if (!clean) {
        for (std::int64_t i = 0; i < entryCount_; ++i) {
            // Only lock and state are reset: lock 0 ends probes and depth 0 frees the slot for
            // store.
            entries[i].lock = 0;
            entries[i].state = 0;
        }
        clean = true;
    }
    resetStatistics();
    std::cout << "OK." << std::endl;
}

// ---------------------------------------------------------------------------
// PawnHash

PawnHash::PawnHash(std::int64_t sizeInBytes) {
    entryCount_ = entryCountFor(sizeInBytes);
    indexMask_ = u32(entryCount_ - 1);
    // Entries times 12 bytes, divided by 1024.
    std::cout << "Allocating  " << (entryCount_ * 12) / 1024 << " kBytes for pawn hash ... "
              << std::flush;
    entries = static_cast<PawnHashEntry*>(
        allocateZeroed(entryCount_, sizeof(PawnHashEntry), "pawn hash table"));
    std::cout << "OK" << std::endl;
}

PawnHash::~PawnHash() { releaseAligned(entries, std::size_t(entryCount_) * sizeof(PawnHashEntry)); }

std::int64_t PawnHash::entryCountFor(std::int64_t sizeInBytes) {
    return powerOfTwoEntries(sizeInBytes, sizeof(PawnHashEntry));
}

u32 PawnHash::keyFromScratch(const SquareArray& position) const {
    u32 key = 0;
    for (int s = 0; s < 64; ++s)
        if (position.piece(s) == PAWN) key ^= pawnKeys.key[isWhite(position, s) ? 0 : 1][s];
    return key;
}

u32 PawnHash::lockFromScratch(const SquareArray& position) const {
    u32 lock = 0;
    for (int s = 0; s < 64; ++s)
        if (position.piece(s) == PAWN) lock ^= pawnKeys.lock[isWhite(position, s) ? 0 : 1][s];
    return lock;
}

const PawnHashEntry* PawnHash::probe(u32 lock, int kind, u32 key) {
    // One slot per key, with no rehash run.
    const PawnHashEntry& slot = entries[key & indexMask_];
    if (lock != 0 && slot.lock == lock && slot.kind() == kind) {
        ++foundCount_;
        return &slot;
    }
    ++notFoundCount_;
    return nullptr;
}

const PawnHashEntry& PawnHash::store(const PawnHashEntry& entry, u32 key) {
    clean = false;
    ++insertCount_;
    PawnHashEntry& slot = entries[key & indexMask_];
    // Overwrites whatever the slot held; the returned reference stays valid until the next store
    // to the same slot.
    slot = entry;
    return slot;
}

void PawnHash::clear() {
    std::cout << "Clearing PHash ... " << std::flush;
    if (!clean) {
        // Zeroes whole entries, so every lock becomes 0 and no probe can match.
        std::memset(static_cast<void*>(entries), 0, std::size_t(entryCount_) * sizeof(PawnHashEntry));
        clean = true;
    }
    foundCount_ = notFoundCount_ = insertCount_ = 0;
    std::cout << "OK." << std::endl;
}
