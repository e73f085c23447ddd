// Reading a large PGN file: the syntax scan and book creation at depth 20 over
// the master games, against pgn-extract's scan of the same file in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "bench/bench_main.h"
#include "files/book.h"
#include "files/pgn_reader.h"
#include "position/board.h"

namespace {

const std::string MASTER_GAMES = std::string(TAVI_DATA_DIR) + "/games-master.pgn";
const char* PGN_EXTRACT = "/usr/games/pgn-extract";

// Every set-up prints its progress lines; they are not what is measured.
struct Quiet {
    // sink is declared first, so it exists before its buffer replaces the console's; the
    // destructor restores the old buffer while sink is still alive.
    std::ostringstream sink;
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    ~Quiet() { std::cout.rdbuf(old); }
    // Empties the captured text so that it does not grow from one iteration to the next.
    void drain() { sink.str(""); }
};

void BM_PgnScanMasterGames(benchmark::State& state) {
    Quiet quiet;
    getBoard();
    PGNDatabase& database = getPGNDatabase();
    std::int64_t games = 0;
    for (auto _ : state) {
        // Each iteration creates the database anew and scans the whole file; games keeps the last
        // iteration's count.
        database.create();
        games = database.scan(MASTER_GAMES);
        quiet.drain();
    }
    state.counters["games"] = double(games);
}
BENCHMARK(BM_PgnScanMasterGames)->Unit(benchmark::kMillisecond);

void BM_CreateBookMasterGamesDepth20(benchmark::State& state) {
    Quiet quiet;
    getBoard();
    const std::filesystem::path book =
        std::filesystem::temp_directory_path() / ("tavi_bench_book_" + std::to_string(getpid()) + ".bin");
    CreateBookResult result;
    for (auto _ : state) {
        // Fresh streams each iteration take the book's lines and progress, and they are discarded
        // with it.
        std::ostringstream lines, progress;
        result = createBook(MASTER_GAMES, book.string(), 20, lines, progress);
        quiet.drain();
    }
    // The book file is removed only after the last iteration.
    std::filesystem::remove(book);
    state.counters["positions"] = double(result.positions);
}
BENCHMARK(BM_CreateBookMasterGamesDepth20)->Unit(benchmark::kMillisecond);

void BM_PgnExtractScanMasterGames(benchmark::State& state) {
    // Without the program the benchmark is skipped rather than failed.
    if (!std::filesystem::exists(PGN_EXTRACT)) {
        state.SkipWithError("pgn-extract is not installed");
        return;
    }
    // Both of the program's output streams go to /dev/null, so only its exit status is checked.
    const std::string command = std::string(PGN_EXTRACT) + " -r -s " + MASTER_GAMES + " >/dev/null 2>&1";
    for (auto _ : state) {
        // A nonzero status from system flags the run and stops further iterations.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("pgn-extract failed");
            break;
        }
    }
}
BENCHMARK(BM_PgnExtractScanMasterGames)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runBenchmarks(argc, argv); }
