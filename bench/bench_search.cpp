// Search speed, two ways.
//
// Fixed depth: the first 50 positions of wac.epd, each searched to depth 8
// (TAVI_BENCH_DEPTH) from cleared tables. Only the searches are timed; the
// set-up between them (the FEN, clearing both hash tables, a fresh search
// record) is not. The node total is the search's regression signature: it
// changes only when the search or the move generation changes.
//
// Fixed time: the start position searched for 5 seconds (TAVI_BENCH_SECONDS),
// as `st 5` does in a game; the nodes searched in that time are the speed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "position/board.h"
#include "search/search.h"
#include "search/thinking_output.h"

namespace {

std::vector<std::string> wacPositions(int count) {
    std::ifstream in(std::string(TAVI_DATA_DIR) + "/wac.epd");
    std::vector<std::string> fens;
    std::string line;
    while (int(fens.size()) < count && std::getline(in, line)) {
        std::istringstream fields(line);
        std::string field, fen;
        for (int i = 0; i < 4 && fields >> field; ++i) fen += (i ? " " : "") + field;
        if (!fen.empty()) fens.push_back(fen + " 0 1");
    }
    return fens;
}

int environmentNumber(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text ? std::atoi(text) : fallback;
}

bool noInput() { return false; }

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A fresh search record on the global board, its thinking output discarded.
std::unique_ptr<Search> quietSearch(Board& board, ThinkingStreams& quiet) {
    auto search = std::make_unique<Search>(&board);
    search->setInputPoll(&noInput);
    search->streamOverride = &quiet;
    return search;
}

// Set-up messages go to a string, not into the benchmark's report.
void setUp(Board& board, const std::string& fen) {
    std::stringbuf chatter;
    std::streambuf* saved = std::cout.rdbuf(&chatter);
    std::string text = fen;
    board.setupFEN(text);  // clears both hash tables
    std::cout.rdbuf(saved);
}

void BM_WacFixedDepth(benchmark::State& state) {
    Board& board = getBoard();
    const std::vector<std::string> fens = wacPositions(50);
    const int depth = environmentNumber("TAVI_BENCH_DEPTH", 8);
    std::ostringstream sink;
    ThinkingStreams quiet;
    quiet.consoleForm = &sink;

    std::uint64_t totalNodes = 0;
    double searchSeconds = 0.0;
    for (auto _ : state) {
        totalNodes = 0;
        searchSeconds = 0.0;
        for (const std::string& fen : fens) {
            state.PauseTiming();
            setUp(board, fen);
            // A fresh record per position: nothing carries over.
            std::unique_ptr<Search> search = quietSearch(board, quiet);
            sink.str("");
            state.ResumeTiming();
            const Clock::time_point start = Clock::now();
            int outDepth = 0;
            std::int64_t solveTime = -1;
            search->think(3600000, &outDepth, false, depth, nullptr, &solveTime, false);
            searchSeconds += secondsSince(start);
            totalNodes += search->nodes + search->qNodes;
        }
    }
    state.counters["depth"] = depth;
    state.counters["nodes"] = double(totalNodes);
    state.counters["nodes_per_s"] = searchSeconds > 0 ? double(totalNodes) / searchSeconds : 0.0;
    state.counters["ms_to_depth"] = searchSeconds * 1000.0;
    std::cout << "node signature (50 wac positions, depth " << depth << "): " << totalNodes << std::endl;
}

void BM_StartPositionFixedTime(benchmark::State& state) {
    Board& board = getBoard();
    const int seconds = environmentNumber("TAVI_BENCH_SECONDS", 5);
    std::ostringstream sink;
    ThinkingStreams quiet;
    quiet.consoleForm = &sink;

    std::uint64_t nodes = 0;
    double searchSeconds = 0.0;
    int reached = 0;
    for (auto _ : state) {
        state.PauseTiming();
        setUp(board, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        std::unique_ptr<Search> search = quietSearch(board, quiet);
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        std::int64_t solveTime = -1;
        search->think(std::int64_t(seconds) * 1000, &reached, false, 50, nullptr, &solveTime, false);
        searchSeconds = secondsSince(start);
        nodes = search->nodes + search->qNodes;
    }
    state.counters["seconds"] = searchSeconds;
    state.counters["nodes"] = double(nodes);
    state.counters["nodes_per_s"] = searchSeconds > 0 ? double(nodes) / searchSeconds : 0.0;
    state.counters["depth"] = reached;
}

}  // namespace

BENCHMARK(BM_WacFixedDepth)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StartPositionFixedTime)->Unit(benchmark::kMillisecond)->Iterations(1);

// The search probes the bitbase: it is loaded at start, as the engine does.
int main(int argc, char** argv) { return runBenchmarks(argc, argv, TAVI_BITBASE); }
