// Reply latency under the xboard protocol: plays games against the engine the
// way a GUI drives it (new, level, then time and otim before every move) with
// random legal moves for the opponent, waits a random while before each of
// them (the engine ponders meanwhile when pondering is on), and measures for
// every reply the time from writing the opponent's move to reading the
// engine's "move" line, and how far that runs past the budget the engine's
// clock gives it.
//
// The usage (USAGE below, printed by -h and --help): the program (by default
// the engine of this build) is started with its arguments and "-xboard" in a
// scratch directory under the system's temporary directory that holds the
// bitbase (by default the kedb.kpk beside the program). Exits 1 when a reply
// does not come or the engine refuses a move, 2 on a bad option.
#include <getopt.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/engine_start.h"
#include "control/clock.h"
#include "position/board.h"
#include "tests/legal_moves.h"
#include "tests/tavi_process.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int REPLY_TIMEOUT_MS = 20000;
constexpr int MAX_GAME_PLIES = 300;        // well inside the engine's game record
constexpr std::int64_t GAME_BASE_MS = 60000;  // "level 0 1 0": one minute, sudden death
constexpr int OPPONENT_CENTISECONDS = 5000;

// Stopped by Ctrl-C, SIGTERM or SIGHUP, the program stops the engine and
// removes its scratch directory, then ends by the signal as it would have
// without this. The signals are blocked in every thread and taken by one that
// waits for them (so the cleaning runs outside a signal handler); the engine
// and any other child get them unblocked. A signal the program was started
// with ignored stays ignored.
namespace stop_signals {

std::mutex guard;          // held while the main thread sets up or cleans up
std::string directory;     // removed on a signal
pid_t engine = -1;         // killed and reaped first, so nothing more is written there
bool finished = false;     // the main thread has cleaned up itself
sigset_t taken;            // the signals the waiting thread takes

void unblockInChild() { ::sigprocmask(SIG_UNBLOCK, &taken, nullptr); }

[[noreturn]] void cleanOnSignal() {
    int number = SIGTERM;
    while (::sigwait(&taken, &number) != 0) {
    }
    // Held to the end: the main thread, woken by the engine's end, must not
    // report a failure or exit first.
    const std::lock_guard<std::mutex> hold(guard);
    if (!finished) {
        if (engine > 0) {
            ::kill(engine, SIGKILL);
            ::waitpid(engine, nullptr, 0);
        }
        std::error_code ignored;
        if (!directory.empty()) std::filesystem::remove_all(directory, ignored);
    }
    std::signal(number, SIG_DFL);
    sigset_t one;
    ::sigemptyset(&one);
    ::sigaddset(&one, number);
    ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(number);
    std::_Exit(128 + number);  // not reached: the default action ends the process
}

void install() {
    ::sigemptyset(&taken);
    bool any = false;
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (::sigaction(number, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
            ::sigaddset(&taken, number);
            any = true;
        }
    }
    if (!any) return;
    ::pthread_sigmask(SIG_BLOCK, &taken, nullptr);
    ::pthread_atfork(nullptr, nullptr, &unblockInChild);
    std::thread(&cleanOnSignal).detach();
}

// The main thread is done with the directory and the engine.
void finish() {
    const std::lock_guard<std::mutex> hold(guard);
    finished = true;
}

}  // namespace stop_signals

double millisecondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

// Caught in main, after the engine has been stopped.
[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// The next line of the engine's output, without its line end; throws when
// none comes in time.
std::string nextLine(tavi_test::TaviProcess& engine, int timeoutMs) {
    std::string line = engine.readUntil("\n", timeoutMs);
    line.pop_back();
    return line;
}

bool isResultLine(const std::string& line) {
    return line == "1-0" || line == "0-1" || line == "1/2-1/2" || line == "resign";
}

struct Options {
    int replies = 200;
    bool ponder = true;
    bool post = true;
    int waitMin = 0, waitMax = 3000;
    int centiseconds = 50;
    unsigned seed = 1;
    std::string bitbase;
    std::vector<std::string> command;
};

const char* const USAGE =
    "usage: reply_latency [-n replies] [-p on|off] [-w min:max ms] [-c centiseconds]\n"
    "                     [-t on|off] [-s seed] [-k kedb.kpk] [program [argument...]]\n"
    "Plays the engine under the xboard protocol as a GUI does, with random legal\n"
    "moves, and reports the time from each of its moves to the engine's reply.\n"
    "  -n  replies to measure (200)\n"
    "  -p  pondering on or off (on)\n"
    "  -w  the opponent's wait before each move, in milliseconds (0:3000)\n"
    "  -c  the engine's clock before each reply, in centiseconds (50)\n"
    "  -t  thinking output on or off (on)\n"
    "  -s  seed of the random moves and waits (1)\n"
    "  -k  the bitbase the engine is given (the kedb.kpk beside the program)\n"
    "  program [argument...]  the engine to drive (this build's tavi)\n"
    "  -h, --help  this text\n";

[[noreturn]] void usageError() {
    std::fputs(USAGE, stderr);
    std::exit(2);
}

Options parseOptions(int argc, char** argv) {
    static const option longOptions[] = {{"help", no_argument, nullptr, 'h'}, {nullptr, 0, nullptr, 0}};
    Options o;
    int opt;
    while ((opt = ::getopt_long(argc, argv, "+n:p:w:c:t:s:k:h", longOptions, nullptr)) != -1) {
        const std::string arg = optarg ? optarg : "";
        switch (opt) {
        case 'n': o.replies = std::atoi(arg.c_str()); break;
        case 'p': o.ponder = arg != "off"; break;
        case 't': o.post = arg != "off"; break;
        case 'w':
            if (std::sscanf(arg.c_str(), "%d:%d", &o.waitMin, &o.waitMax) != 2) o.waitMin = -1;
            break;
        case 'c': o.centiseconds = std::atoi(arg.c_str()); break;
        case 's': o.seed = unsigned(std::strtoul(arg.c_str(), nullptr, 10)); break;
        case 'k': o.bitbase = arg; break;
        case 'h':
            std::fputs(USAGE, stdout);
            std::exit(0);
        default: usageError();
        }
    }
    // The engine runs in its scratch directory: paths must not be relative.
    for (int i = optind; i < argc; ++i) {
        const std::string word = argv[i];
        o.command.push_back(std::filesystem::exists(word) ? std::filesystem::absolute(word).string() : word);
    }
    if (o.replies <= 0 || o.waitMin < 0 || o.waitMax < o.waitMin || o.centiseconds <= 0) usageError();
    if (o.command.empty()) o.command = tavi_test::TaviProcess::builtProgram();
    if (o.bitbase.empty())
        o.bitbase = (std::filesystem::path(o.command.back()).parent_path() / "kedb.kpk").string();
    return o;
}

// Nearest rank: the smallest value that at least the fraction of all values
// does not exceed.
double percentile(const std::vector<double>& sorted, double fraction) {
    std::size_t rank = std::size_t(fraction * double(sorted.size()) + 0.999999);
    rank = std::clamp<std::size_t>(rank, 1, sorted.size());
    return sorted[rank - 1];
}

void printSummary(const char* what, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::printf("%s ms: median %.1f  p95 %.1f  p99 %.1f  max %.1f\n", what, percentile(values, 0.5),
                percentile(values, 0.95), percentile(values, 0.99), values.back());
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parseOptions(argc, argv);
    namespace fs = std::filesystem;
    if (!fs::exists(o.bitbase)) {
        std::fprintf(stderr, "reply_latency: no bitbase at %s (give one with -k)\n", o.bitbase.c_str());
        return 1;
    }

    // This program's own board, for the opponent's moves: started away from
    // the working directory's tavi.ini and log, its set-up notes kept out of
    // the report.
    tavi_bench::startEngine();
    std::cout.rdbuf(nullptr);
    Board& board = getBoard();

    ClockState clock;
    clock.movesPerControl = 0;
    clock.baseTime = GAME_BASE_MS;
    clock.timeLeft = std::int64_t(o.centiseconds) * 10;
    const std::int64_t budget = searchBudget(clock, 0);

    std::mt19937 random(o.seed);
    std::uniform_int_distribution<int> waitDistribution(o.waitMin, o.waitMax);
    const std::string clockLines =
        "time " + std::to_string(o.centiseconds) + "\notim " + std::to_string(OPPONENT_CENTISECONDS) + "\n";

    std::vector<double> latencies;
    int games = 0;
    stop_signals::install();
    try {
        // Removed on every way out of this block (filesystem errors included)
        // and on a stop signal; in the system's temporary directory, so that
        // nothing is ever left where the program was started. A signal that
        // comes while the directory and the engine are set up waits for them.
        std::unique_lock<std::mutex> settingUp(stop_signals::guard);
        const tavi_test::ScratchDirectory directory("reply-latency", false, fs::temp_directory_path());
        stop_signals::directory = directory.path;
        fs::copy_file(o.bitbase, directory.file("kedb.kpk"));
        tavi_test::TaviProcess engine(directory.path, o.command, {"-xboard"});
        stop_signals::engine = engine.processId();
        settingUp.unlock();
        engine.send("xboard\nprotover 2\n");
        engine.readUntil("done=1\n", REPLY_TIMEOUT_MS);
        engine.send(std::string(o.ponder ? "hard\n" : "easy\n") + (o.post ? "post\n" : "nopost\n"));

        // Reads up to the engine's move (true) or a result (false).
        auto awaitReply = [&](std::string& move) {
            for (;;) {
                const std::string line = nextLine(engine, REPLY_TIMEOUT_MS);
                if (line.rfind("Illegal move", 0) == 0) fail("the engine refused a move: " + line);
                if (isResultLine(line)) return false;
                if (line.rfind("move ", 0) == 0) {
                    move = line.substr(5);
                    return true;
                }
            }
        };

        while (int(latencies.size()) < o.replies) {
            ++games;
            board.newGame();
            // The engine answers the unknown "ping" with an error line: once
            // it is read, nothing of the last game is left unread.
            const std::string ping = "ping " + std::to_string(games);
            engine.send("new\nlevel 0 1 0\n" + ping + "\n");
            engine.readUntil(ping + "\n", REPLY_TIMEOUT_MS);
            // The engine takes white in every other game.
            const bool engineWhite = games % 2 == 1;
            bool over = false;
            std::string move;
            if (engineWhite) {
                engine.send(clockLines + "go\n");
                over = !awaitReply(move) || !testhelp::playCoordinates(board, move);
            }
            while (!over && int(latencies.size()) < o.replies && board.gamePly() < MAX_GAME_PLIES) {
                // The opponent thinks; whatever the engine says meanwhile is read
                // (a result ends the game).
                for (const std::string& line : tavi_test::splitLines(engine.drain(waitDistribution(random))))
                    if (isResultLine(line)) over = true;
                const std::vector<Move> moves = testhelp::legalMoves(board);
                if (over || moves.empty()) break;
                const Move reply = moves[std::uniform_int_distribution<std::size_t>(0, moves.size() - 1)(random)];
                board.makeMove(reply);
                const auto sent = SteadyClock::now();
                engine.send(clockLines + reply.toCoordinates() + "\n");
                if (!awaitReply(move)) break;
                latencies.push_back(millisecondsSince(sent));
                if (!testhelp::playCoordinates(board, move)) fail("the engine played " + move + ", no legal move here");
            }
        }
        engine.sendLine("quit");
    } catch (const std::runtime_error& failure) {
        stop_signals::finish();
        std::fprintf(stderr, "reply_latency: %s\n", failure.what());
        return 1;
    }
    stop_signals::finish();

    std::vector<double> overruns;
    for (double l : latencies) overruns.push_back(l - double(budget));
    std::printf("%s, pondering %s, thinking output %s, clock %d cs (budget %lld ms), opponent waits %d-%d ms, "
                "seed %u\n",
                o.command.back().c_str(), o.ponder ? "on" : "off", o.post ? "on" : "off", o.centiseconds,
                (long long)budget, o.waitMin, o.waitMax, o.seed);
    std::printf("replies: %zu in %d games\n", latencies.size(), games);
    printSummary("latency", latencies);
    printSummary("overrun", overruns);
    return 0;
}
