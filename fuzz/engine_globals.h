// The engine's global objects for the console and protocol targets, built in
// the program's start-up order, with searches cut short: a search stops at its
// first time check, as if the next line had arrived. Also what both targets'
// long sessions share.
#pragma once

#include <cstdint>
#include <string>

#include "base/config.h"
#include "base/tee_stream.h"
#include "base/util.h"
#include "control/controller.h"
#include "control/xboard.h"
#include "files/pgn_reader.h"
#include "fuzz/fuzz_support.h"
#include "position/board.h"
#include "search/bitbase.h"
#include "search/eval.h"
#include "search/recognizers.h"
#include "search/search.h"

namespace fuzzsupport {

inline bool inputAlwaysWaiting() { return true; }

// Reads of the search's clock: every search and perft run reads it, so a
// line that changed the count has searched.
inline std::uint64_t searchClockReads = 0;
inline std::int64_t countingClock() {
    ++searchClockReads;
    return nowMilliseconds();
}

// Needs "kedb.kpk" in the working directory (the controller ends the program
// without it); a tavi.ini there may switch logging off.
inline void buildEngineGlobals() {
    silenceStandardOutput();
    getKpkDatabase();
    getRecogTable();
    getXBoardInterface();
    getPGNDatabase();
    getEval();
    getController();
    getBoard();
    getTeeStream();
    getTeeStream().setLogging(getConfig().logging);
    getController().search->setInputPoll(&inputAlwaysWaiting);
    getController().search->setClock(&countingClock);
}

// ---- Long sessions ----
// An input whose first line is "session" is a session of up to SESSION_LINES
// lines from one new game, with the checks after every line; it ends early
// once SESSION_SEARCHES of its lines have searched. A line "@n" plays n plies
// of a long game at once: each a legal move of the position, entered with the
// console's move command, until that command refuses one (the game record
// is full) or no move is left. With a set-up at a high move number a few
// lines reach the end of the record.
constexpr const char* SESSION_MARK = "session";
constexpr int SESSION_LINES = 400;
constexpr int SESSION_SEARCHES = 24;
constexpr const char* RECORD_FULL = "Game record full - no room for another move.";

inline bool isSession(const std::string& text) { return text.rfind(std::string(SESSION_MARK) + "\n", 0) == 0; }

// The lines of text from offset `start` on, each without its "\n", at most
// maxLines of them; onLine returns false to stop. A carriage return is left to
// the caller, which drops it as the input reader of its mode does.
template <typename LineFunction>
void forEachLine(const std::string& text, std::size_t start, int maxLines, LineFunction onLine) {
    for (int lines = 0; start < text.size() && lines < maxLines; ++lines) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!onLine(line)) return;
    }
}

// The lines of a session after its first.
template <typename LineFunction>
void forEachSessionLine(const std::string& text, LineFunction onLine) {
    forEachLine(text, text.find('\n') + 1, SESSION_LINES, onLine);
}

// "@n": false when the line is no such command.
inline bool playLongGame(const std::string& line) {
    if (line.size() < 2 || line[0] != '@') return false;
    int plies = 0;
    for (std::size_t i = 1; i < line.size() && isAsciiDigit(line[i]) && plies < GAME_RECORD_SIZE; ++i)
        plies = plies * 10 + (line[i] - '0');
    Board& b = getBoard();
    if (b.sideToMove == 0) return true;
    Controller& controller = getController();
    Move moves[MAX_MOVES];
    for (int i = 0; i < plies; ++i) {
        const int n = legalMoves(b, 0, moves);
        // The move command looks its move up in the full list of ply 0.
        b.generateMoves(0, true);
        if (n == 0) break;
        const Move move = moves[(b.hashKey + u32(i)) % u32(n)];
        try {
            controller.executeCommand("m " + move.toCoordinates());
        } catch (const BadCmdException& refused) {
            require(refused.message == RECORD_FULL, "a legal move is refused only when the record is full");
            break;
        }
    }
    return true;
}

// What holds after every line: a sound Board, and a game record that no
// command has filled into the reserve of the game-state update and the search.
inline void requireSoundRecord() {
    const Board& b = getBoard();
    require(b.sideToMove == 0 || b.checkInvariants(), "the Board stays sound");
    require(b.historyLength >= b.setupBase() && b.historyLength <= GAME_RECORD_SIZE - SEARCH_RECORD_RESERVE,
            "no command takes the reserve of the game record");
}

// Runs one line and counts it against the session's searches; false when
// the session has searched enough.
template <typename RunLine>
bool withinSearchBudget(int& searches, RunLine run) {
    const std::uint64_t reads = searchClockReads;
    run();
    return searchClockReads == reads || ++searches < SESSION_SEARCHES;
}

}  // namespace fuzzsupport
