#include "control/xboard.h"

#include <cstdio>
#include <iostream>

#include "base/config.h"
#include "base/line_reader.h"
#include "base/tee_stream.h"
#include "base/util.h"
#include "control/controller.h"
#include "position/board.h"
#include "search/search.h"

namespace {

constexpr const char* VERSION_TEXT = "0.19 QV";

// Runs one console line on the GUI's behalf; a failure leaves no trace.
void issueDroppingFailure(const std::string& line) {
    try {
        getController().executeCommand(line);
    } catch (const BadCmdException&) {
    }
}

bool isFileLetter(char c) { return c >= 'a' && c <= 'h'; }
bool isRankDigit(char c) { return c >= '1' && c <= '8'; }

// A line that starts with file, rank, file, rank goes whole to "usermove".
bool startsWithCoordinateMove(const std::string& line) {
    return line.size() >= 4 && isFileLetter(line[0]) && isRankDigit(line[1]) && isFileLetter(line[2]) &&
           isRankDigit(line[3]);
}

int sideToMove() { return getBoard().sideToMove; }

}  // namespace

// ---------------------------------------------------------------------------
// Line input

bool readProtocolLine(std::FILE* input, std::string& line) {
    line.clear();
    bool anyByte = false;
    std::size_t length = 0;  // characters of the line, however many are kept
    int last = -1;
    for (;;) {
        const int c = readStreamByte(input);
        if (c < 0) break;
        anyByte = true;
        if (c == '\n') break;
        // One character beyond the limit is kept: it may be the dropped "\r".
        if (line.size() <= XBoardInterface::MAX_LINE) line.push_back(char(c));
        ++length;
        last = c;
    }
    if (!anyByte) return false;
    if (last == '\r') {
        --length;
        if (line.size() > length) line.resize(length);
    }
    if (line.size() > XBoardInterface::MAX_LINE) line.resize(XBoardInterface::MAX_LINE);
    return true;
}

// ---------------------------------------------------------------------------
// Interface object

XBoardInterface::XBoardCommand::XBoardCommand(XBoardInterface* ownerInterface, const char* keywordText)
    : owner(ownerInterface), keyword(keywordText) {}

XBoardInterface::XBoardInterface() { init(); }

XBoardInterface& getXBoardInterface() {
    static XBoardInterface interface;
    return interface;
}

void XBoardInterface::init() {
    std::cout.setf(std::ios::unitbuf);
    makeStandardInputUnbuffered();
    registerCommands();
    state = IDLE;
    engineSide = BLACK;
}

void XBoardInterface::registerCommands() {
    auto add = [this](XBoardCommand* command) {
        keywordObjects.emplace_back(command);
        commands[command->keyword] = command;
    };
    add(new XB_xboard(this, "xboard"));
    add(new XB_usermove(this, "usermove"));
    add(new XB_new(this, "new"));
    add(new XB_quit(this, "quit"));
    add(new XB_playother(this, "playother"));
    add(new XB_protover(this, "protover"));
    add(new XB_white(this, "white"));
    add(new XB_black(this, "black"));
    add(new XB_st(this, "st"));
    add(new XB_level(this, "level"));
    add(new XB_time(this, "time"));
    add(new XB_otime(this, "otim"));
    add(new XB_force(this, "force"));
    add(new XB_go(this, "go"));
    add(new XB_setboard(this, "setboard"));
    add(new XB_accepted(this, "accepted"));
    add(new XB_random(this, "random"));
    add(new XB_hard(this, "hard"));
    add(new XB_easy(this, "easy"));
    add(new XB_post(this, "post"));
    add(new XB_nopost(this, "nopost"));
    add(new XB_analyze(this, "analyze"));
    add(new XB_undo(this, "undo"));
    add(new XB_hint(this, "hint"));
    add(new XB_exit(this, "exit"));
}

bool XBoardInterface::positionIsSet() {
    int side = sideToMove();
    return side == WHITE || side == BLACK;
}

void XBoardInterface::run() {
    std::string line;
    while (state != QUIT) {
        // Every reply is out before the loop waits for the GUI.
        getTeeStream().flush();
        std::cout.flush();
        makeStandardInputUnbuffered();
        if (!readProtocolLine(stdin, line)) {
            // The GUI is gone: end as "quit" does.
            state = QUIT;
            break;
        }
        getTeeStream().logLine("[XB]-->" + line);
        handleLine(line);
    }
}

void XBoardInterface::handleLine(const std::string& line) {
    if (startsWithCoordinateMove(line)) {
        commands["usermove"]->execute(line);
    } else {
        std::size_t cut = line.find_first_of(" \t");
        std::string keyword = cut == std::string::npos ? line : line.substr(0, cut);
        std::string rest = cut == std::string::npos ? std::string() : line.substr(cut + 1);
        auto found = commands.find(keyword);
        if (found != commands.end())
            found->second->execute(rest);
        else
            getTeeStream() << "Error (unknown command): " << line << std::endl;
    }
    if (state == QUIT) return;
    endOfLine();
}

void XBoardInterface::endOfLine() {
    announceResult();
    if (!positionIsSet()) return;
    if (state == PLAYING && engineSide == sideToMove()) {
        makeEngineMove();
    } else if (state == ANALYZING) {
        issueDroppingFailure("a");
    }
}

void XBoardInterface::makeEngineMove() {
    Board& board = getBoard();
    int plyBefore = board.gamePly();
    try {
        getController().executeCommand("s");
    } catch (const BadCmdException& error) {
        // The engine cannot move (the game record is full, for one). Saying
        // nothing would leave the GUI waiting until the engine's flag falls:
        // it resigns, which every GUI acts on, and the log keeps the reason.
        getTeeStream().logLine("Engine resigns: " + error.message);
        getController().resign();
        announceResult();
        return;
    }
    // Only a move that was really made is sent: a search without a legal move,
    // or a refused move, leaves the record as it was.
    if (board.gamePly() <= plyBefore || board.gamePly() <= board.setupBase()) {
        announceResult();
        state = IDLE;
        return;
    }
    getTeeStream() << "move " << board.historyEntry(board.gamePly() - 1).move.toCoordinates() << std::endl;
    state = WAITING;
    announceResult();
    if (state == WAITING && getConfig().ponder) issueDroppingFailure("ponder");
}

void XBoardInterface::announceResult() {
    if (state == IDLE) return;
    std::int32_t flags = getController().gameState;
    if ((flags & GAMOV) == 0) return;
    state = IDLE;
    const char* result = (flags & RESIGN) ? "resign" : (flags & REM) ? "1/2-1/2" : (flags & WWON) ? "1-0" : "0-1";
    getTeeStream() << result << std::endl;
}

// ---------------------------------------------------------------------------
// Keywords

void XBoardInterface::XB_xboard::execute(const std::string&) {}

void XBoardInterface::XB_usermove::execute(const std::string& rest) {
    try {
        // Without a position there is no move to make.
        if (!positionIsSet()) throw BadCmdException("Illegal move.", 5);
        getController().executeCommand("m " + rest);
        if (owner->state != IDLE && owner->state != ANALYZING) owner->state = PLAYING;
    } catch (const BadCmdException& error) {
        getTeeStream() << "Illegal move (" << error.message << "): " << rest << std::endl;
    }
}

void XBoardInterface::XB_new::execute(const std::string&) {
    issueDroppingFailure("new");
    if (owner->state != ANALYZING) owner->state = NEW_GAME;
    owner->engineSide = BLACK;
}

void XBoardInterface::XB_quit::execute(const std::string&) { owner->state = QUIT; }

void XBoardInterface::XB_playother::execute(const std::string&) {
    owner->engineSide = sideToMove() ^ 3;
    owner->state = PLAYING;
}

void XBoardInterface::XB_protover::execute(const std::string&) {
    // Straight to standard output, never into the log; formatted by the C
    // library but written through std::cout like all other console output.
    char feature[160];
    std::snprintf(feature, sizeof feature,
                  "feature playother=1 sigint=0 time=1 setboard=1 analyze=1 myname=\"Tavi %s by Jorun Kelvaster\"",
                  VERSION_TEXT);
    std::cout << feature << " done=1\n" << std::flush;
}

void XBoardInterface::XB_white::execute(const std::string&) {
    if (sideToMove() == BLACK) issueDroppingFailure("dd S");
    owner->engineSide = BLACK;
}

void XBoardInterface::XB_black::execute(const std::string&) {
    if (sideToMove() == WHITE) issueDroppingFailure("dd S");
    owner->engineSide = WHITE;
}

void XBoardInterface::XB_st::execute(const std::string& rest) { issueDroppingFailure("st " + rest); }

void XBoardInterface::XB_level::execute(const std::string& rest) {
    if (owner->state == IDLE || owner->state == NEW_GAME)
        issueDroppingFailure("level " + trim(rest));
    else
        getTeeStream() << "Error (level? I'm already running!): level" << std::endl;
}

void XBoardInterface::XB_time::execute(const std::string& rest) { issueDroppingFailure("time " + trim(rest)); }

void XBoardInterface::XB_otime::execute(const std::string&) {}

void XBoardInterface::XB_force::execute(const std::string&) { owner->state = IDLE; }

void XBoardInterface::XB_go::execute(const std::string&) {
    owner->engineSide = sideToMove();
    owner->state = PLAYING;
}

void XBoardInterface::XB_setboard::execute(const std::string& rest) {
    std::string fen = trim(rest);
    // The GUI may set positions, but never make the engine open files: the
    // quoted file-name form of the console command is refused like a bad FEN.
    if (!fen.empty() && fen[0] == '"') {
        getTeeStream() << "Error! FEN String not recognized." << std::endl;
        return;
    }
    issueDroppingFailure("setboard " + fen);
}

void XBoardInterface::XB_accepted::execute(const std::string&) {}

void XBoardInterface::XB_random::execute(const std::string&) {}

void XBoardInterface::XB_hard::execute(const std::string&) { getConfig().ponder = true; }

void XBoardInterface::XB_easy::execute(const std::string&) { getConfig().ponder = false; }

void XBoardInterface::XB_post::execute(const std::string&) { getConfig().post = true; }

void XBoardInterface::XB_nopost::execute(const std::string&) { getConfig().post = false; }

void XBoardInterface::XB_analyze::execute(const std::string&) { owner->state = ANALYZING; }

void XBoardInterface::XB_undo::execute(const std::string&) { issueDroppingFailure("undo"); }

void XBoardInterface::XB_hint::execute(const std::string&) {
    const Search& search = *getController().search;
    if (search.ponderMoveValid) getTeeStream() << "Hint: " << search.ponderMove.toCoordinates() << std::endl;
}

void XBoardInterface::XB_exit::execute(const std::string&) {
    if (owner->state == ANALYZING) owner->state = IDLE;
}

// ---------------------------------------------------------------------------
// Entry

void runXBoardMode(bool fromConsole) {
    getConfig().xboardMode = 1;
    if (fromConsole) {
        // The switch shows as an empty line; the log marks it.
        std::cout << std::endl;
        TeeStream& tee = getTeeStream();
        tee.logLine("#");
        tee.logLine("# Switching to Winboard/XBoard Mode...");
        tee.logLine("#");
    }
    getXBoardInterface().run();
}
