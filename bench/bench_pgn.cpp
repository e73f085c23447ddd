// Reading a large PGN file: the syntax scan (with and without error.log) and
// book creation at depth 20 over the master games, timed in the same run
// against pgn-extract reading the same file (when it is installed).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "bench/bench_main.h"
#include "files/book.h"
#include "files/pgn_reader.h"
#include "position/board.h"

namespace {

const std::string MASTER = std::string(TAVI_DATA_DIR) + "/games-master.pgn";
const char* const PGN_EXTRACT = "/usr/games/pgn-extract";

// The files a benchmark writes go to the temporary directory, not where it runs.
std::string temporaryFile(const std::string& name) {
    return (std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))).string();
}

class NullBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Set-ups print their progress lines; the benchmark keeps the console quiet.
class QuietConsole {
public:
    QuietConsole() : saved(std::cout.rdbuf(&sink)) {}
    ~QuietConsole() { std::cout.rdbuf(saved); }

private:
    NullBuffer sink;
    std::streambuf* saved;
};

void BM_PGNScan(benchmark::State& state) {
    QuietConsole quiet;
    PGNDatabase& db = getPGNDatabase();
    const std::string log = temporaryFile("tavi-bench-error.log");
    std::int64_t games = 0;
    for (auto _ : state) {
        if (!db.create(log)) {
            state.SkipWithError("error.log not created");
            break;
        }
        games = db.scan(MASTER);
    }
    state.counters["games"] = double(games);
    std::filesystem::remove(log);
}
BENCHMARK(BM_PGNScan)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PGNScanWithoutLog(benchmark::State& state) {
    QuietConsole quiet;
    PGNDatabase& db = getPGNDatabase();
    for (auto _ : state) {
        db.create();
        benchmark::DoNotOptimize(db.scan(MASTER));
    }
}
BENCHMARK(BM_PGNScanWithoutLog)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CreateBookDepth20(benchmark::State& state) {
    QuietConsole quiet;
    NullBuffer sink;
    std::ostream out(&sink);
    const std::string book = temporaryFile("tavi-bench-book.bin");
    CreateBookResult r;
    for (auto _ : state) r = createBook(MASTER, book, 20, out, out);
    state.counters["positions"] = double(r.positions);
    std::filesystem::remove(book);
}
BENCHMARK(BM_CreateBookDepth20)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PgnExtractReference(benchmark::State& state) {
    if (!std::filesystem::exists(PGN_EXTRACT)) {
        state.SkipWithError("pgn-extract not installed");
        return;
    }
    // The data folder's path may hold blanks: one quoted word for the shell.
    std::string quoted = "'";
    for (char c : MASTER) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    const std::string command = std::string(PGN_EXTRACT) + " -r -s " + quoted + "' >/dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("pgn-extract failed");
            break;
        }
    }
}
BENCHMARK(BM_PgnExtractReference)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return runBenchmarks(argc, argv); }
