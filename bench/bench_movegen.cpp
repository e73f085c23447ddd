// Speed of move generation, evasions, attack tests and a legal-tree walk.
#include <benchmark/benchmark.h>

#include <iostream>
#include <sstream>
#include <string>

#include "bench/bench_main.h"
#include "position/board.h"

namespace {

// Every benchmark shares the one global board, so each call replaces the position the previous one
// left. The set-up lines go to a discarded string.
Board& boardAt(const char* fen) {
    std::ostringstream quiet;
    std::streambuf* saved = std::cout.rdbuf(quiet.rdbuf());
    Board& board = getBoard();
    std::string text = fen;
    board.setupFEN(text);
    std::cout.rdbuf(saved);
    return board;
}

const char* const KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// Counts the leaves of the legal move tree to depth. ply selects plyLists[ply], so each level
// keeps its own list while deeper levels generate theirs.
long long walk(Board& board, int depth, int ply) {
    if (depth == 0) return 1;
    const bool inCheck = board.inCheck(board.sideToMove);
    if (inCheck) board.generateEvasions(ply);
    else board.generateMoves(ply, true);
    const PlyMoveList& list = board.plyLists[ply];
    long long nodes = 0;
    for (int i = 0; i < list.count; ++i) {
        board.makeMove(list.moves[i]);
        if (inCheck || board.isPositionLegal()) nodes += walk(board, depth - 1, ply + 1);
        // Every move is unmade before the next one, so the loop always starts from the same
        // position.
        board.unmakeMove();
    }
    return nodes;
}

void generateAllMoves(benchmark::State& state) {
    Board& board = boardAt(KIWIPETE);
    for (auto _ : state) {
        board.generateMoves(0, true);
        benchmark::DoNotOptimize(board.plyLists[0].count);
    }
    // Items are moves generated: iterations times the size of the list.
    state.SetItemsProcessed(state.iterations() * board.plyLists[0].count);
}
BENCHMARK(generateAllMoves);

void generateCheckEvasions(benchmark::State& state) {
    // Kiwipete with a black queen on e2 in place of the white bishop, so White is in check from
    // it.
    Board& board = boardAt("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBqPPP/R3K2R w KQkq - 0 1");
    for (auto _ : state) {
        board.generateEvasions(0);
        benchmark::DoNotOptimize(board.plyLists[0].count);
    }
}
BENCHMARK(generateCheckEvasions);

void attackTests(benchmark::State& state) {
    Board& board = boardAt(KIWIPETE);
    for (auto _ : state) {
        int attacked = 0;
        // Sums the squares for which isAttacked returns true, 64 tests per iteration.
        for (int s = 0; s < 64; ++s) attacked += board.isAttacked(s, BLACK);
        benchmark::DoNotOptimize(attacked);
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(attackTests);

void legalTreeWalk(benchmark::State& state) {
    Board& board = boardAt(KIWIPETE);
    long long nodes = 0;
    // Leaves of depth 3 from Kiwipete, summed over iterations, so SetItemsProcessed reports leaves
    // per second.
    for (auto _ : state) nodes += walk(board, 3, 0);
    state.SetItemsProcessed(nodes);
}
BENCHMARK(legalTreeWalk)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runBenchmarks(argc, argv); }
