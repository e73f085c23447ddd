// Game and clock commands: quit, new, go, ponder, analyze, level, st, time.
#include "control/controller.h"
#include "position/util.h"

Controller::CmdQuit::CmdQuit() { keywords = {"quit"}; }
void Controller::CmdQuit::execute(const std::string&) { owner->gameState = GAME_STATE_QUIT; }
const char* Controller::CmdQuit::description() const { return "Quit TAVI."; }

Controller::CmdNewGame::CmdNewGame() { keywords = {"new"}; }
void Controller::CmdNewGame::execute(const std::string&) { throw BadCmdException("Not available yet", 0); }
const char* Controller::CmdNewGame::description() const { return "Start a new game"; }

Controller::CmdSearch::CmdSearch() { keywords = {"go", "s"}; }
void Controller::CmdSearch::execute(const std::string&) { throw BadCmdException("Not available yet", 0); }
const char* Controller::CmdSearch::description() const { return "Computer searches for a move."; }

Controller::CmdPonder::CmdPonder() { keywords = {"ponder"}; }
void Controller::CmdPonder::execute(const std::string&) { throw BadCmdException("Not available yet", 0); }
const char* Controller::CmdPonder::description() const { return "Ponder on current position."; }

Controller::CmdAnalyze::CmdAnalyze() { keywords = {"analyze", "a"}; }
void Controller::CmdAnalyze::execute(const std::string&) { throw BadCmdException("Not available yet", 0); }
const char* Controller::CmdAnalyze::description() const { return "Analyzes current position."; }

Controller::CmdLevel::CmdLevel() { keywords = {"level"}; }
void Controller::CmdLevel::execute(const std::string&) { throw BadCmdException("Not available yet", 0); }
const char* Controller::CmdLevel::description() const {
    return "Set time control: level <num_of_moves> <mmm:ss> <increment>.";
}

Controller::CmdSetTime::CmdSetTime() { keywords = {"settime", "st"}; }
void Controller::CmdSetTime::execute(const std::string&) { throw BadCmdException("Not available yet", 0); }
const char* Controller::CmdSetTime::description() const { return "Set search time: st <time_in_secs>."; }

Controller::CmdTime::CmdTime() { keywords = {"time"}; }
void Controller::CmdTime::execute(const std::string&) { throw BadCmdException("Not available yet", 0); }
const char* Controller::CmdTime::description() const { return "Set clock: time <centi_seconds>."; }
