// Program entry: the global objects come into being in one fixed order (it
// fixes the order of the start-up lines and what exists when start-up fails),
// then either the protocol loop or the console loop runs.
#include <cstdlib>
#include <iostream>
#include <string>

#include "base/config.h"
#include "base/console_output.h"
#include "base/line_reader.h"
#include "base/tee_stream.h"
#include "base/util.h"
#include "control/controller.h"
#include "control/xboard.h"
#include "files/pgn_lexer.h"
#include "files/pgn_reader.h"
#include "position/board.h"
#include "search/bitbase.h"
#include "search/eval.h"
#include "search/recognizers.h"

namespace {

// A console line holds at most this many characters.
constexpr std::size_t CONSOLE_LINE_LENGTH = 79;

// Each step builds one global object through its accessor. Objects built by
// accessors are destroyed at exit in the reverse order of construction.
void staticInitKpk() { getKpkDatabase(); }
void staticInitRecogTable() { getRecogTable(); }
// Also makes standard output flush after every write and standard input
// unbuffered, in console mode too.
void staticInitXBoard() { getXBoardInterface(); }
void staticInitPGN() {
    getPGNDatabase();
    resultMap();
}
void staticInitEval() { getEval(); }
// Reads tavi.ini, opens the start-up book, loads "kedb.kpk" (a missing file
// ends the program here, before the Board and the log exist) and then builds
// the Board, whose address the Controller keeps.
void staticInitController() { getController(); }
void staticInitBoard() { getBoard(); }
void staticInitTeeStream() { getTeeStream(); }

void constructGlobals() {
    staticInitKpk();
    staticInitRecogTable();
    staticInitXBoard();
    staticInitPGN();
    staticInitEval();
    staticInitController();
    staticInitBoard();
    staticInitTeeStream();
}

void printBanner() {
    std::ostream& out = getTeeStream();
    out << "#  _              _ \n"
           "# | |_ __ ___   _(_)\n"
           "# | __/ _` \\ \\ / / |\n"
           "# | || (_| |\\ V /| |\n"
           "#\n"
           "# TAVI\n"
           "# \n"
           "# VERSION: 0.19 QV\n"
           "# A chess engine for the console and xboard interfaces.\n"
           "#\n"
           "#\n";
    out.flush();
}

void printGameResult(std::int32_t state, std::int32_t resignedSide) {
    std::ostream& out = getTeeStream();
    if (state & GAMOV) out << "GAME OVER  ";
    if (state & CNCLD)
        out << "GAME CANCELED";
    else if (state & RESIGN)
        out << (resignedSide == BLACK ? "BLACK RESIGNS" : "WHITE RESIGNS");
    else if (state & REM)
        out << "REMIS  ";
    else if (state & WWON)
        out << "WHITE WON  ";
    else
        out << "BLACK WON  ";
    out << std::endl;
}

// Reads and runs console lines until quit (or the end of input, which quits).
int runConsole() {
    Controller& controller = getController();
    TeeStream& tee = getTeeStream();
    LineReader& input = getStandardInputReader();
    for (;;) {
        tee << "TAVI> ";
        tee.flush();
        std::cout.flush();
        const LineResult line = input.readLine(CONSOLE_LINE_LENGTH);
        if (line.status == LineStatus::EndOfInput) {
            tee << std::endl;
            controller.executeCommand("quit");
        } else {
            tee.logLine(line.text);
            if (line.status == LineStatus::TooLong) {
                tee << "Error - Line too long (at most " << CONSOLE_LINE_LENGTH << " characters)."
                    << std::endl;
            } else if (line.text == "xboard") {
                runXBoardMode(true);
                return 0;
            } else {
                try {
                    controller.executeCommand(line.text);
                } catch (const BadCmdException& error) {
                    tee << "Error - " << error.message << std::endl;
                }
            }
        }
        const std::int32_t state = controller.gameState;
        if (state & GAMOV) printGameResult(state, controller.resignedSide);
        if (state & CNCLD) {
            tee << "Bye." << std::endl;
            return 0;
        }
        if (state & CHECK) tee << "CHECK!" << std::endl;
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    // Before any output: nothing written to the console may be lost.
    installConsoleOutput();
    constructGlobals();
    getTeeStream().setLogging(getConfig().logging);
    if (argc > 1 && std::string(argv[1]) == "-xboard") {
        runXBoardMode(false);
        return 0;
    }
    printBanner();
    getController().executeCommand("new");
    return runConsole();
}
