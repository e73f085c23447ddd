// Position and move commands: m, M, undo, setboard, d.
#include <string>

#include "base/tee_stream.h"
#include "base/util.h"
#include "control/controller.h"
#include "position/board.h"
#include "position/notation.h"

namespace {

// a8 = 0 ... h1 = 63, kept to 8 bits so that any character pair maps somewhere.
unsigned squareFromText(char file, char rank) {
    return unsigned(u8((file - 'a') + 8 * ('8' - rank)));
}

int promotionCode(char letter) {
    switch (letter) {
        case 'n': case 'N': return KNIGHT;
        case 'b': case 'B': return BISHOP;
        case 'r': case 'R': return ROOK;
        case 'q': case 'Q': return QUEEN;
        default: return 0;
    }
}

// Makes a list move; when it leaves the mover's own king attacked the move is
// taken back and refused, and the position and ply list 0 stay as they were.
void makeCheckedGameMove(Controller& controller, const Move& move) {
    if (!controller.board->makeMoveIfKingSafe(move)) throw BadCmdException("Illegal move -- would be check!", 5);
    controller.positionChanged();
}

}  // namespace

Controller::CmdDump::CmdDump() { keywords = {"d", "dump"}; }
void Controller::CmdDump::execute(const std::string&) { owner->board->printBoard(); }
const char* Controller::CmdDump::description() const { return "Dump the board to stdout."; }

Controller::CmdMove::CmdMove() { keywords = {"m"}; }
void Controller::CmdMove::execute(const std::string& argument) {
    if (argument.size() < 4) throw BadCmdException("Illegal syntax", 2);
    const unsigned from = squareFromText(argument[0], argument[1]);
    const unsigned to = squareFromText(argument[2], argument[3]);
    if (from > 63 || to > 63) throw BadCmdException("Illegal syntax", 2);
    // The promotion letter counts only as the fifth and last character.
    const int promotion = argument.size() == 5 ? promotionCode(argument[4]) : 0;
    const Move move = owner->board->plyLists[0].findMove(int(from), int(to), promotion);
    if (move.isNull()) throw BadCmdException("Illegal move.", 5);
    owner->requireRecordRoom();
    makeCheckedGameMove(*owner, move);
}
const char* Controller::CmdMove::description() const {
    return "Make Move m <LDLD[P]>.    L=a..h, D=1..8, P=bnrq";
}

Controller::CmdTakeback::CmdTakeback() { keywords = {"undo"}; }
void Controller::CmdTakeback::execute(const std::string&) {
    Board& board = *owner->board;
    // Entries below the set-up base belong to no move of this game.
    if (board.movesSinceSetup() <= 0) return;
    board.takeBackGameMove();
    owner->positionChanged();
}
const char* Controller::CmdTakeback::description() const { return "Take back one move."; }

Controller::CmdSanMove::CmdSanMove() { keywords = {"M"}; }
void Controller::CmdSanMove::execute(const std::string& argument) {
    int error = SAN_FOUND;
    const Move move = parseSAN(argument, error, *owner->board);
    if (error != SAN_FOUND || move.isNull()) throw BadCmdException("Illegal syntax", 2);
    owner->requireRecordRoom();
    makeCheckedGameMove(*owner, move);
}
const char* Controller::CmdSanMove::description() const { return "Make move using SAN."; }

Controller::CmdLoadFEN::CmdLoadFEN() { keywords = {"setboard", "sb"}; }
void Controller::CmdLoadFEN::execute(const std::string& argument) {
    Board& board = *owner->board;
    bool loaded;
    if (!argument.empty() && argument[0] == '"') {
        // The last character is taken for the closing quote, whatever it is.
        const std::string name = argument.size() >= 2 ? argument.substr(1, argument.size() - 2) : std::string();
        loaded = board.loadFENFile(name);
    } else {
        std::string fen = argument;
        loaded = board.setupFEN(fen);
    }
    if (!loaded) {
        getTeeStream() << "Error! FEN String not recognized." << std::endl;
        return;
    }
    board.generateMoves(0, true);
    owner->gameState = GAME_STATE_SETUP;
    owner->updateGameState();
    owner->resetClockForGame();
}
const char* Controller::CmdLoadFEN::description() const { return "Load position in FEN format. [HELP]"; }
const char* Controller::CmdLoadFEN::details() const {
    return "- sb \"<file_name>\"|<FEN_string>\n"
           "- with file_name : name of a file containing a FEN string\n"
           "-      FEN_string: legal FEN string like 8/8/4Pk2/8/1K1N4/2N2b2/8/8 w - - 0 1\n";
}
