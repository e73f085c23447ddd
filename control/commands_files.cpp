// PGN database, book creation, EPD test-suite and move-ordering commands.
#include "control/controller.h"
#include "position/util.h"

Controller::CmdOpenPGNDatabase::CmdOpenPGNDatabase() { keywords = {"PGN"}; }
void Controller::CmdOpenPGNDatabase::execute(const std::string&) {
    throw BadCmdException("Not available yet", 0);
}
const char* Controller::CmdOpenPGNDatabase::description() const {
    return "PGN <filename> - opens a PGN database file.";
}

Controller::CmdNextGameFromPGNDB::CmdNextGameFromPGNDB() { keywords = {"PGNnext"}; }
void Controller::CmdNextGameFromPGNDB::execute(const std::string&) {
    throw BadCmdException("Not available yet", 0);
}
const char* Controller::CmdNextGameFromPGNDB::description() const {
    return "Gets the next game from an opened PGN database file.";
}

Controller::CmdScanPGNDatabase::CmdScanPGNDatabase() { keywords = {"PGNscan"}; }
void Controller::CmdScanPGNDatabase::execute(const std::string&) {
    throw BadCmdException("Not available yet", 0);
}
const char* Controller::CmdScanPGNDatabase::description() const {
    return "Scan syntax of complete database.";
}

Controller::CmdPGNMove::CmdPGNMove() { keywords = {"pgn"}; }
void Controller::CmdPGNMove::execute(const std::string&) { throw BadCmdException("Not available yet", 0); }
const char* Controller::CmdPGNMove::description() const { return "pgn + | - | [n]ew | #"; }

Controller::CmdCreateBook::CmdCreateBook() { keywords = {"createbook"}; }
void Controller::CmdCreateBook::execute(const std::string&) {
    throw BadCmdException("Not available yet", 0);
}
const char* Controller::CmdCreateBook::description() const {
    return "Create opening book from pgn file. [HELP]";
}
const char* Controller::CmdCreateBook::details() const {
    return "- createbook <pgnfile> <bookfile> <depth>\n"
           "- with pgnfile : filename of a valid PGN file, for example openings.pgn\n"
           "-      bookfile: filename for the resulting tavi-book, for example openings.bin\n"
           "-      depths  : truncate booklines to <depths> moves.\n";
}

Controller::CmdRunEPD::CmdRunEPD() { keywords = {"runepd"}; }
void Controller::CmdRunEPD::execute(const std::string&) { throw BadCmdException("Not available yet", 0); }
const char* Controller::CmdRunEPD::description() const { return "Run EPD Test suite. [HELP]"; }
const char* Controller::CmdRunEPD::details() const {
    return "- runepd [+] <filename> <time_in_secs> [ <position> ]\n"
           "- with filename    : name of file with EPD test suite\n"
           "-      time_in_secs: max. time to solve a position\n"
           "-      position    : tavi will only examine position with Id containing the\n"
           "-                    substring <position>\n"
           "-      +           : add results to 'results.unl'\n"
           "- Example: 'runepd wac.epd 15 071' will run an test on WAC071 in wac.epd.\n";
}

Controller::CmdTestMO::CmdTestMO() { keywords = {"testmo"}; }
void Controller::CmdTestMO::execute(const std::string&) { throw BadCmdException("Not available yet", 0); }
const char* Controller::CmdTestMO::description() const { return "Test move ordering. [HELP]"; }
const char* Controller::CmdTestMO::details() const {
    return "- testmo <file_name> <d> \n"
           "- with file_name: name of a file containing test positions\n"
           "-      d        : generate trees with depths d\n";
}
