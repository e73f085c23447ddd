// Position and move commands: m, M, undo, setboard, d.
#include "control/controller.h"
#include "position/util.h"

Controller::CmdDump::CmdDump() { keywords = {"d", "dump"}; }
void Controller::CmdDump::execute(const std::string&) { throw BadCmdException("Not available yet", 0); }
const char* Controller::CmdDump::description() const { return "Dump the board to stdout."; }

Controller::CmdMove::CmdMove() { keywords = {"m"}; }
void Controller::CmdMove::execute(const std::string&) { throw BadCmdException("Not available yet", 0); }
const char* Controller::CmdMove::description() const {
    return "Make Move m <LDLD[P]>.    L=a..h, D=1..8, P=bnrq";
}

Controller::CmdTakeback::CmdTakeback() { keywords = {"undo"}; }
void Controller::CmdTakeback::execute(const std::string&) { throw BadCmdException("Not available yet", 0); }
const char* Controller::CmdTakeback::description() const { return "Take back one move."; }

Controller::CmdSanMove::CmdSanMove() { keywords = {"M"}; }
void Controller::CmdSanMove::execute(const std::string&) { throw BadCmdException("Not available yet", 0); }
const char* Controller::CmdSanMove::description() const { return "Make move using SAN."; }

Controller::CmdLoadFEN::CmdLoadFEN() { keywords = {"setboard", "sb"}; }
void Controller::CmdLoadFEN::execute(const std::string&) { throw BadCmdException("Not available yet", 0); }
const char* Controller::CmdLoadFEN::description() const { return "Load position in FEN format. [HELP]"; }
const char* Controller::CmdLoadFEN::details() const {
    return "- sb \"<file_name>\"|<FEN_string>\n"
           "- with file_name : name of a file containing a FEN string\n"
           "-      FEN_string: legal FEN string like 8/8/4Pk2/8/1K1N4/2N2b2/8/8 w - - 0 1\n";
}
