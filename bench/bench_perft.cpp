// Perft speed: the start position to depth 6 and every position of the two
// perft files to its deepest published count, with the counts checked.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "position/board.h"
#include "search/search.h"
#include "tests/perft_file.h"

namespace {

// One position of a perft file, with its deepest listed depth and the leaf count expected there.
struct PerftPosition {
    std::string fen;
    int depth = 0;
    std::uint64_t leaves = 0;
};

// The deepest count of each position of a perft file.
std::vector<PerftPosition> deepestCounts(const char* file) {
    std::vector<PerftPosition> positions;
    for (const testdata::PerftCase& c : testdata::readPerftCases(std::string(TAVI_DATA_DIR) + "/" + file)) {
        PerftPosition p;
        p.fen = c.fen;
        for (const auto& [depth, leaves] : c.counts) {
            // depth starts at 0, so only a larger depth replaces the stored pair, and its leaf
            // count travels with it.
            if (depth > p.depth) {
                p.depth = depth;
                p.leaves = leaves;
            }
        }
        positions.push_back(p);
    }
    return positions;
}

Search& perftSearch() {
    // A function-local static: one Search on the global board, made on the first walk and reused
    // by all later ones.
    static std::unique_ptr<Search> search = std::make_unique<Search>(&getBoard());
    return *search;
}

std::uint64_t walk(const std::string& fen, int depth) {
    Board& b = getBoard();
    std::string text = fen;
    // The set-up messages are captured here and dropped when the function returns.
    std::stringbuf chatter;  // the set-up messages
    std::streambuf* saved = std::cout.rdbuf(&chatter);
    const bool ok = b.setupFEN(text);
    std::cout.rdbuf(saved);
    // A rejected FEN yields 0 leaves, which then differs from any nonzero expected count and marks
    // the run with an error.
    if (!ok) return 0;
    Search& s = perftSearch();
    // The record is shared between walks, so nodes is reset here; after the walk it holds the
    // count returned as the leaves.
    s.nodes = 0;
    s.perftWalk(depth, 0);
    return s.nodes;
}

void startPositionDepth6(benchmark::State& state) {
    const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    std::uint64_t total = 0;
    for (auto _ : state) {
        const std::uint64_t leaves = walk(start, 6);
        // A wrong count flags the run but the loop goes on, so total still includes it.
        if (leaves != 119060324u) state.SkipWithError("wrong perft 6 count");
        total += leaves;
    }
    state.counters["nodes/s"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
}

void wholeFile(benchmark::State& state, const char* file) {
    // The file is read once, outside the timed loop; each FEN set-up inside walk is timed.
    const std::vector<PerftPosition> positions = deepestCounts(file);
    std::uint64_t total = 0;
    for (auto _ : state) {
        for (const PerftPosition& p : positions) {
            const std::uint64_t leaves = walk(p.fen, p.depth);
            if (leaves != p.leaves) {
                // Reports every mismatching position with the depth, the count found and the count
                // expected.
                std::fprintf(stderr, "%s depth %d: %llu, expected %llu\n", p.fen.c_str(), p.depth,
                             (unsigned long long)leaves, (unsigned long long)p.leaves);
                state.SkipWithError("wrong perft count");
            }
            total += leaves;
        }
    }
    // The rate is the total number of leaves divided by the measured time.
    state.counters["nodes/s"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
}

}  // namespace

// Fixed iteration counts: three walks of the start position, and a single pass over each file.
BENCHMARK(startPositionDepth6)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(wholeFile, perftsuite, "perftsuite.epd")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(wholeFile, perft_extra, "perft-extra.epd")->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv) { return runBenchmarks(argc, argv); }
