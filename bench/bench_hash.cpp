// Transposition and pawn hash throughput at the default table sizes.
#include <benchmark/benchmark.h>

#include <iostream>
#include <sstream>

#include "bench/bench_main.h"
#include "position/hash.h"

namespace {

// Silences the allocation lines.
struct Quiet {
    std::ostringstream sink;
    // Members initialise in declaration order, so sink exists before its buffer replaces the
    // console's; the destructor body restores the old buffer before sink is destroyed.
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    ~Quiet() { std::cout.rdbuf(old); }
};

// Shifts, XORs and multiplies a 32-bit value so that consecutive counters give scattered keys and
// locks.
u32 mix(u32 x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    return x ^ (x >> 16);
}

HashEntry entryFor(u32 i) {
    HashEntry e;
    // The OR forces the lock odd, so it is never zero.
    e.lock = mix(i ^ 0x9E3779B9u) | 1u;
    e.score = int(i & 255);
    e.move = Move(i);
    // Each state field takes a value from the low bits of i, so the stored entries vary.
    e.setState(int(16 + (i & 127)), (i & 1) ? WHITE : BLACK, int(i & 15), 0, int(i & 3), 1);
    return e;
}

void BM_HashStore(benchmark::State& state) {
    Quiet quiet;
    Hash hash(20000000);
    u32 i = 0;
    for (auto _ : state) {
        ++i;
        // The key is mixed from i itself, while the lock comes from i with a constant XORed in.
        benchmark::DoNotOptimize(hash.store(entryFor(i), mix(i), 2));
    }
}
BENCHMARK(BM_HashStore);

void BM_HashProbe(benchmark::State& state) {
    Quiet quiet;
    Hash hash(20000000);
    // The table is filled to half its entry count with the indices 0 to filled - 1.
    const u32 filled = u32(hash.entryCount() / 2);
    for (u32 i = 0; i < filled; ++i) hash.store(entryFor(i), mix(i), 2);
    u32 i = 0, hits = 0;
    for (auto _ : state) {
        // Half the probes ask for stored positions, half for unknown ones.
        u32 n = (i++ * 2654435761u) % (2 * filled);
        HashEntry query = entryFor(n);
        hits += hash.probe(query, mix(n)) ? 1 : 0;
        benchmark::DoNotOptimize(query);
    }
    // Dividing by 1 when there were no iterations avoids a division by zero.
    state.counters["hit rate"] = double(hits) / double(i ? i : 1);
}
BENCHMARK(BM_HashProbe);

void BM_PawnHashProbe(benchmark::State& state) {
    Quiet quiet;
    PawnHash pawnHash(4000000);
    // Stores 100000 entries; the probes below use i % 200000, so half their keys were stored.
    for (u32 i = 0; i < 100000; ++i) {
        PawnHashEntry e;
        e.lock = mix(i) | 1u;
        e.info = 1;
        pawnHash.store(e, mix(i ^ 0x55u));
    }
    u32 i = 0;
    for (auto _ : state) {
        ++i;
        // The probe uses the same lock and key mix as the store, so the stored indices can match.
        benchmark::DoNotOptimize(pawnHash.probe(mix(i % 200000) | 1u, 1, mix((i % 200000) ^ 0x55u)));
    }
}
BENCHMARK(BM_PawnHashProbe);

// Times a clear that follows one store, against the next benchmark, where nothing has been stored
// since the last clear.
void BM_HashClearAfterUse(benchmark::State& state) {
    Quiet quiet;
    Hash hash(20000000);
    for (auto _ : state) {
        hash.store(entryFor(1), 1, 0);
        hash.clear();
    }
}
BENCHMARK(BM_HashClearAfterUse)->Unit(benchmark::kMillisecond);

void BM_HashClearWhenClean(benchmark::State& state) {
    Quiet quiet;
    Hash hash(20000000);
    for (auto _ : state) hash.clear();
}
BENCHMARK(BM_HashClearWhenClean);

}  // namespace

int main(int argc, char** argv) { return runBenchmarks(argc, argv); }
