// Fixed-depth searches of the first 50 positions of wac.epd, each from cleared
// tables. The node total is the search's regression signature: it changes only
// when the search or the move generation changes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "position/board.h"
#include "position/util.h"
#include "search/bitbase.h"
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

int benchDepth() {
    const char* text = std::getenv("TAVI_BENCH_DEPTH");
    return text ? std::atoi(text) : 8;
}

bool noInput() { return false; }

void BM_WacFixedDepth(benchmark::State& state) {
    Board& board = getBoard();
    getKpkDatabase().load();
    const std::vector<std::string> fens = wacPositions(50);
    const int depth = benchDepth();
    auto search = std::make_unique<Search>(&board);
    search->setInputPoll(&noInput);
    std::ostringstream sink;
    ThinkingStreams quiet;
    quiet.consoleForm = &sink;
    search->streamOverride = &quiet;

    std::uint64_t totalNodes = 0;
    std::int64_t totalMs = 0;
    for (auto _ : state) {
        totalNodes = 0;
        totalMs = 0;
        for (const std::string& fen : fens) {
            state.PauseTiming();
            std::string text = fen;
            board.setupFEN(text);  // clears both hash tables
            // A fresh record per position: nothing carries over.
            search = std::make_unique<Search>(&board);
            search->setInputPoll(&noInput);
            search->streamOverride = &quiet;
            sink.str("");
            state.ResumeTiming();
            const std::int64_t start = nowMilliseconds();
            int outDepth = 0;
            std::int64_t solveTime = -1;
            search->think(3600000, &outDepth, false, depth, nullptr, &solveTime, false);
            totalMs += nowMilliseconds() - start;
            totalNodes += search->nodes + search->qNodes;
        }
    }
    state.counters["depth"] = depth;
    state.counters["nodes"] = double(totalNodes);
    state.counters["nodes_per_s"] = totalMs > 0 ? double(totalNodes) * 1000.0 / double(totalMs) : 0.0;
    state.counters["ms_to_depth"] = double(totalMs);
    std::cout << "node signature (50 wac positions, depth " << depth << "): " << totalNodes << std::endl;
}

}  // namespace

BENCHMARK(BM_WacFixedDepth)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
