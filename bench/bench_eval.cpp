// Evaluations per second over the positions of wac.epd: with the pawn hash
// warm, with its slot emptied before every call, and with a null window that
// lets the lazy exits work.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "position/board.h"
#include "position/hash.h"
#include "search/eval.h"

namespace {

// Each position is evaluated this many times per set-up, and the counter grows by the same amount.
constexpr int REPEATS = 200;

std::vector<std::string> wacPositions() {
    std::vector<std::string> fens;
    // A missing file gives no positions, so the loop times nothing and reports zero evaluations.
    std::ifstream in(std::string(TAVI_DATA_DIR) + "/wac.epd");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string placement, side, castling, ep;
        // Only the first four fields are kept; the EPD operations are dropped, a half-move clock
        // of 0 and a move number of 1 are appended, and lines with fewer fields are skipped.
        if (fields >> placement >> side >> castling >> ep)
            fens.push_back(placement + " " + side + " " + castling + " " + ep + " 0 1");
    }
    return fens;
}

void setUpQuietly(std::string fen) {
    std::ostringstream sink;
    // setupFEN prints to std::cout; its output goes to a string until the old buffer is restored.
    std::streambuf* saved = std::cout.rdbuf(sink.rdbuf());
    getBoard().setupFEN(fen);
    std::cout.rdbuf(saved);
}

template <bool emptyPawnSlot>
void run(benchmark::State& state, int alpha, int beta) {
    const std::vector<std::string> fens = wacPositions();
    Board& board = getBoard();
    Eval& eval = getEval();
    const PawnHashEntry empty{};
    std::int64_t evaluations = 0;
    for (auto _ : state) {
        for (const std::string& fen : fens) {
            // The set-up is left out of the timing, so the rate counts evaluation time only.
            state.PauseTiming();
            setUpQuietly(fen);
            state.ResumeTiming();
            for (int i = 0; i < REPEATS; ++i) {
                // A default entry is stored at this position's pawn key before every call, so the
                // evaluation never finds its pawn entry there; the store itself is timed.
                if constexpr (emptyPawnSlot) board.pawnHash->store(empty, board.pawnKey);
                // DoNotOptimize keeps the result alive, so the call is not optimised away.
                benchmark::DoNotOptimize(eval.evaluate(board, alpha, beta));
            }
            evaluations += REPEATS;
        }
    }
    // kIsRate divides the count by the measured time, which excludes the paused set-ups.
    state.counters["evals/s"] = benchmark::Counter(double(evaluations), benchmark::Counter::kIsRate);
}

void BM_EvalPawnHashWarm(benchmark::State& state) { run<false>(state, -100000, 100000); }
void BM_EvalPawnHashCold(benchmark::State& state) { run<true>(state, -100000, 100000); }
// The window of 0 and 1 is the null window the lazy exits can cut against.
void BM_EvalNullWindowLazy(benchmark::State& state) { run<false>(state, 0, 1); }

}  // namespace

BENCHMARK(BM_EvalPawnHashWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvalPawnHashCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvalNullWindowLazy)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return runBenchmarks(argc, argv); }
