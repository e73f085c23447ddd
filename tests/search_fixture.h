// A search over the global board with a hand-driven clock, a switchable input
// poll and thinking output captured in strings; for tests of the engine's
// global Controller, an input poll that always finds input and a reset of the
// protocol and the game.
#pragma once

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "control/controller.h"
#include "control/xboard.h"
#include "position/board.h"
#include "position/hash.h"
#include "search/bitbase.h"
#include "search/search.h"
#include "search/thinking_output.h"
#include "tests/cout_capture.h"

namespace search_fixture {

inline std::int64_t fakeNow = 0;
inline bool fakeInput = false;
inline std::int64_t fakeClock() { return fakeNow; }
inline bool fakePoll() { return fakeInput; }
inline bool fakeInputEnded = false;
inline bool fakeEndPoll() { return fakeInputEnded; }

struct SearchRun {
    int score = 0;
    int depth = 0;
    Move best;
    std::int64_t solveTime = -1;
};

class SearchFixture {
public:
    SearchFixture() : board(getBoard()) {
        static const bool loaded = getKpkDatabase().load();
        (void)loaded;
        search = std::make_unique<Search>(&board);
        search->setClock(&fakeClock);
        search->setInputPoll(&fakePoll);
        search->setInputEndPoll(&fakeEndPoll);
        streams.consoleForm = &console;
        streams.protocolForm = &protocol;
        streams.ponderNotes = &notes;
        search->streamOverride = &streams;
        fakeNow = 0;
        fakeInput = false;
        fakeInputEnded = false;
    }

    // FEN set-up clears both hash tables; EPD lines carry four fields only.
    bool setup(const std::string& fen) {
        std::string text = fen;
        if (std::count(text.begin(), text.end(), ' ') < 4) text += " 0 1";
        return board.setupFEN(text);
    }

    SearchRun think(int maxDepth, std::int64_t timeMs = 1000000, const std::vector<Move>* expected = nullptr,
                    bool bestMoveMode = true, bool ponder = false) {
        SearchRun run;
        run.score = search->think(timeMs, &run.depth, ponder, maxDepth, expected, &run.solveTime, bestMoveMode);
        run.best = search->pv[0][0].move;
        return run;
    }

    // The first four fields of an EPD line.
    static std::string epdPosition(const std::string& line) {
        std::istringstream in(line);
        std::string field, fen;
        for (int i = 0; i < 4 && in >> field; ++i) fen += (i ? " " : "") + field;
        return fen;
    }

    Board& board;
    std::unique_ptr<Search> search;
    ThinkingStreams streams;
    std::ostringstream console, protocol, notes;
};

// Stores a table entry for the board's position, aged by its irreversible
// count as the search ages its own.
inline void storeEntry(Board& b, int depth, int bound, int score, Move move) {
    HashEntry entry;
    entry.lock = b.hashLock;
    entry.score = score;
    entry.move = move;
    entry.setState(depth, b.sideToMove, b.castlingRights, b.epSquare, b.irreversibleCount, bound);
    b.hash->store(entry, b.hashKey, b.irreversibleCount);
}

// Makes every search stop at its first time check, as if the next line had come.
inline bool inputAlwaysWaiting() { return true; }

// The protocol idle with the engine on black, and a fresh game and clock
// through the Controller; what the commands print is dropped.
inline void resetProtocolGame(Controller& controller) {
    XBoardInterface& xboard = getXBoardInterface();
    xboard.state = XBoardInterface::IDLE;
    xboard.engineSide = BLACK;
    const CoutCapture quiet;
    controller.executeCommand("level 40 5 0");
    controller.executeCommand("new");
}

}  // namespace search_fixture
