// Debug, information and option commands.
#include "control/controller.h"
#include "position/util.h"

Controller::CmdHelp::CmdHelp() { keywords = {"help", "?"}; }
void Controller::CmdHelp::execute(const std::string&) { throw BadCmdException("Not available yet", 0); }
const char* Controller::CmdHelp::description() const { return "Show help."; }

Controller::CmdDebugCommand::CmdDebugCommand() { keywords = {"dd"}; }
void Controller::CmdDebugCommand::execute(const std::string&) {
    throw BadCmdException("Not available yet", 0);
}
const char* Controller::CmdDebugCommand::description() const {
    return "Debug [b]itBoards | [m]oves | [S]witch side | [e]valuate | m[i]nimax | [h]ash-info | "
           "[k]iller | [K]ing evasions";
}

Controller::CmdInfo::CmdInfo() { keywords = {"info"}; }
void Controller::CmdInfo::execute(const std::string&) { throw BadCmdException("Not available yet", 0); }
const char* Controller::CmdInfo::description() const { return "Show info about tavi."; }

Controller::CmdPerft::CmdPerft() { keywords = {"perft"}; }
void Controller::CmdPerft::execute(const std::string&) { throw BadCmdException("Not available yet", 0); }
const char* Controller::CmdPerft::description() const { return "perft <d>: run perft with depth d."; }

Controller::CmdLoadBook::CmdLoadBook() { keywords = {"loadbook"}; }
void Controller::CmdLoadBook::execute(const std::string&) { throw BadCmdException("Not available yet", 0); }
const char* Controller::CmdLoadBook::description() const {
    return "Load opening book: loadbook <bookfile>|off.";
}

Controller::CmdSetSearchOptions::CmdSetSearchOptions() { keywords = {"sset"}; }
void Controller::CmdSetSearchOptions::execute(const std::string&) {
    throw BadCmdException("Not available yet", 0);
}
const char* Controller::CmdSetSearchOptions::description() const { return "Set search options. [HELP]"; }
const char* Controller::CmdSetSearchOptions::details() const {
    return "- sset <opt>+|- ...\n"
           "- with opt: 'n' for nullmoves\n"
           "-           'e' for extensions\n"
           "-           'f' for extended futility pruning\n"
           "- Example: sset n- e- turn nullmoves and extensions off.\n";
}

Controller::CmdCreateKEDB::CmdCreateKEDB() { keywords = {"create_kedb"}; }
void Controller::CmdCreateKEDB::execute(const std::string&) {
    throw BadCmdException("Not available yet", 0);
}
const char* Controller::CmdCreateKEDB::description() const {
    return "Create Knowledgeable Engame Database.";
}
