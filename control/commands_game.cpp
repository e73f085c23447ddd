// Game and clock commands: quit, new, go, ponder, analyze, level, st, time.
#include <cstdint>

#include "base/config.h"
#include "base/util.h"
#include "control/clock.h"
#include "control/controller.h"
#include "position/board.h"
#include "search/search.h"

// Packs the six clock fields into one value so that CmdSearch can hand them to searchBudget,
// chargeClock and countMoveAgainstControl, then store the result back with setClockState.
ClockState Controller::clockState() const {
    ClockState c;
    c.clockMode = clockMode;
    c.movesPerControl = movesPerControl;
    c.baseTime = baseTime;
    c.increment = increment;
    c.timeLeft = timeLeft;
    c.movesToGo = movesToGo;
    return c;
}

void Controller::setClockState(const ClockState& c) {
    clockMode = c.clockMode;
    movesPerControl = c.movesPerControl;
    baseTime = c.baseTime;
    increment = c.increment;
    timeLeft = c.timeLeft;
    movesToGo = c.movesToGo;
}

// Counts consecutive searches that score at or below resignScore, and any better score resets the
// count. With the defaults -600 and 3, the scores -700, -650 and -800 resign on the third search,
// while -700 then -500 sets the count back to 0. When resigning is off in the configuration, the
// count is left untouched.
void Controller::applyResignationRule(int score) {
    if (!getConfig().resign) return;
    if (score <= resignScore) {
        ++resignCount;
        if (resignCount >= resignLimit) resign();
    } else {
        resignCount = 0;
    }
}

void Controller::resign() {
    gameState = GAME_STATE_RESIGNED;
    // The side is taken before any later move can change sideToMove.
    resignedSide = board->sideToMove;
}

Controller::CmdQuit::CmdQuit() { keywords = {"quit"}; }
void Controller::CmdQuit::execute(const std::string&) { owner->gameState = GAME_STATE_QUIT; }
const char* Controller::CmdQuit::description() const { return "Quit TAVI."; }

Controller::CmdNewGame::CmdNewGame() { keywords = {"new"}; }
void Controller::CmdNewGame::execute(const std::string&) {
    // The board is reset and ply list 0 rebuilt before the clock is refilled from the current
    // level settings.
    owner->gameState = GAME_STATE_NEW;
    owner->board->newGame();
    owner->board->generateMoves(0, true);
    owner->resetClockForGame();
}
const char* Controller::CmdNewGame::description() const { return "Start a new game"; }

Controller::CmdSearch::CmdSearch() { keywords = {"go", "s"}; }
void Controller::CmdSearch::execute(const std::string&) {
    Controller& c = *owner;
    Board& board = *c.board;
    // Checked first, so a full record throws before the book draw or the search spends any time.
    c.requireRecordRoom();
    Move move;
    if (c.useBook) move = c.randomBookMove();
    // Works on a copy. Book moves still count against the control, and the copy is written back
    // before the move is tried, so an illegal engine move still leaves the clock updated.
    ClockState clock = c.clockState();
    if (move.isNull()) {
        // Book moves cost nothing on the clock; searched moves are charged.
        const std::int64_t budget = searchBudget(clock, board.gamePly());
        const std::int64_t start = nowMilliseconds();
        const int score = c.think(budget, false);
        move = c.search->pv[0][0].move;
        // Without a move the side to move is mated or stalemated: the game is
        // over already, and no lost search to count.
        if (!move.isNull()) c.applyResignationRule(score);
        chargeClock(clock, nowMilliseconds() - start);
    }
    countMoveAgainstControl(clock);
    c.setClockState(clock);
    // Played only when it is a legal move of the position (the ply-0 list is
    // rebuilt for the test: the search may have reordered or reused it).
    if (!move.isNull() && !board.makeMoveIfLegal(move)) {
        // Ply list 0 and the state word are brought back in line with the position before the
        // error leaves the command.
        c.positionChanged();
        throw BadCmdException("Engine move " + move.toCoordinates() + " is not legal here.", 5);
    }
    c.positionChanged();
}
const char* Controller::CmdSearch::description() const { return "Computer searches for a move."; }

Controller::CmdPonder::CmdPonder() { keywords = {"ponder"}; }
void Controller::CmdPonder::execute(const std::string&) {
    // Nothing is played and the state word is not recomputed; only ply list 0 is rebuilt after the
    // search.
    owner->think(OPEN_ENDED_SEARCH_MS, true);
    owner->board->generateMoves(0, true);
}
const char* Controller::CmdPonder::description() const { return "Ponder on current position."; }

Controller::CmdAnalyze::CmdAnalyze() { keywords = {"analyze", "a"}; }
void Controller::CmdAnalyze::execute(const std::string&) {
    // Rebuilt before the search as well, so the search starts from a list that belongs to the
    // current position.
    owner->board->generateMoves(0, true);
    owner->think(OPEN_ENDED_SEARCH_MS, false);
    owner->board->generateMoves(0, true);
}
const char* Controller::CmdAnalyze::description() const { return "Analyzes current position."; }

Controller::CmdLevel::CmdLevel() { keywords = {"level"}; }
void Controller::CmdLevel::execute(const std::string& argument) {
    // Nothing changes unless all three values are good.
    const TimeControl control = parseLevelArgument(argument);
    owner->movesPerControl = control.moves;
    owner->baseTime = control.baseTime;
    // Mode 1 takes effect at once: the clock and the moves left in the period restart from the new
    // control.
    owner->clockMode = 1;
    owner->increment = control.increment;
    owner->timeLeft = control.baseTime;
    owner->movesToGo = control.moves;
}
const char* Controller::CmdLevel::description() const {
    return "Set time control: level <num_of_moves> <mmm:ss> <increment>.";
}

Controller::CmdSetTime::CmdSetTime() { keywords = {"settime", "st"}; }
void Controller::CmdSetTime::execute(const std::string& argument) {
    // Switches to a fixed time per move; timeLeft and movesToGo are left as they were.
    owner->baseTime = parseSetTimeArgument(argument);
    owner->clockMode = 0;
}
const char* Controller::CmdSetTime::description() const { return "Set search time: st <time_in_secs>."; }

Controller::CmdTime::CmdTime() { keywords = {"time"}; }
void Controller::CmdTime::execute(const std::string& argument) {
    // Only the engine's clock is set; the mode and the moves left in the period stay unchanged.
    owner->timeLeft = parseTimeArgument(argument);
}
const char* Controller::CmdTime::description() const { return "Set clock: time <centi_seconds>."; }
