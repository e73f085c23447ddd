#include "control/controller.h"

#include <cstdlib>
#include <ctime>
#include <iostream>

#include "base/config.h"
#include "base/tee_stream.h"
#include "base/util.h"
#include "position/board.h"
#include "search/bitbase.h"
#include "search/search.h"

Controller::Command::Command() : owner(nullptr) {}

Controller::Command::~Command() = default;

const char* Controller::Command::details() const { return "N/A"; }

Controller::Controller() : bookRandom([] { return std::rand(); }) {
    std::cout << "#Initializing controller ... " << std::endl;
    registerCommands();
    gameState = WAIT_GAME;
    pgnGameLoaded = false;
    initBookAndClock();
    // The Board is built after the Controller; attachBoard hands the Search its
    // address once it exists.
    search = new Search(nullptr);
    std::srand(unsigned(std::time(nullptr)));
    if (getConfig().useKEDB) getKpkDatabase().load();  // a missing file ends the program here
    std::cout << "#Controller ready." << std::endl;
}

Controller::~Controller() {
    delete search;
    search = nullptr;
    book.close();
}

void Controller::attachBoard(Board& theBoard) {
    board = &theBoard;
    search->board = board;
}

void Controller::registerCommands() {
    // Creation order is the order of the help listing's source table.
    Command* const created[] = {
        new CmdQuit(),           new CmdNewGame(),         new CmdHelp(),
        new CmdDump(),           new CmdDebugCommand(),    new CmdMove(),
        new CmdTakeback(),       new CmdSanMove(),         new CmdOpenPGNDatabase(),
        new CmdNextGameFromPGNDB(), new CmdScanPGNDatabase(), new CmdPGNMove(),
        new CmdLoadFEN(),        new CmdInfo(),            new CmdPerft(),
        new CmdCreateBook(),     new CmdLoadBook(),        new CmdLevel(),
        new CmdSearch(),         new CmdSetTime(),         new CmdTime(),
        new CmdRunEPD(),         new CmdSetSearchOptions(), new CmdTestMO(),
        new CmdAnalyze(),        new CmdPonder(),          new CmdCreateKEDB(),
    };
    for (Command* command : created) {
        commandObjects.emplace_back(command);
        command->owner = this;
        for (const std::string& keyword : command->keywords) commands[keyword] = command;
    }
}

void Controller::initBookAndClock() {
    Config& config = getConfig();
    useBook = config.useBook;
    if (useBook) {
        const std::string path = config.bookDirectory + config.standardBookName;
        if (book.open(path)) {
            std::cout << "Using opening book " << path << "." << std::endl;
        } else {
            std::cout << "Error" << std::endl;
            std::cout << "Could not load opening book " << path << std::endl;
            useBook = false;
        }
    }
    baseTime = 300000;
    movesPerControl = 40;
    clockMode = 1;
    resignScore = -600;
    resignCount = 0;
    resignLimit = 3;
}

void Controller::executeCommand(const std::string& line) {
    if (line.empty()) return;
    const std::string text = trim(line);
    if (text.empty()) throw BadCmdException("Unknown Command", 0);
    const std::size_t split = text.find_first_of(" \t");
    const std::string keyword = split == std::string::npos ? text : text.substr(0, split);
    const std::string argument = split == std::string::npos ? std::string() : trim(text.substr(split));
    const auto found = commands.find(keyword);
    if (found == commands.end()) throw BadCmdException("Unknown Command", 0);
    found->second->execute(argument);
}

bool Controller::isRepetitionDraw() {
    // Two earlier occurrences make the third. The key leaves out castling
    // rights and the en-passant square, so a game-level draw also needs them
    // equal: a GUI rejects a claim for positions that differ only there (a
    // rook that went away and came back) and forfeits the game. An
    // en-passant square counts only where the capture onto it is legal, as
    // with the GUIs. Entries with the current key hold the current placement
    // and side to move, so the Board answers for them too. The search's own
    // repetition test stays on the key alone.
    Board& b = *board;
    const auto capturable = [&b](int square) { return b.canCaptureEnPassant(square) ? square : 0; };
    const int castling = b.castlingRights;
    const int epSquare = capturable(b.epSquare);
    const int earlier = b.repetitionCount([&b, &capturable, castling, epSquare](int i) {
        const HistoryEntry& entry = b.historyEntry(i);
        return entry.castlingRights() == castling && capturable(entry.epSquare()) == epSquare;
    });
    return earlier >= 2;
}

bool Controller::isInsufficientMaterial() const {
    const PieceCounters& c = board->pieceCounters;
    const int whiteMinors = c.pieceCount[KNIGHT] + c.pieceCount[BISHOP];
    const int blackMinors = c.pieceCount[7 + KNIGHT] + c.pieceCount[7 + BISHOP];
    const auto loneKingAgainst = [](int total, int minors, int knights) {
        return total == 1 || (total == 2 && minors == 1) || (total == 3 && knights == 2);
    };
    if (c.whiteTotal == 1 && loneKingAgainst(c.blackTotal, blackMinors, c.pieceCount[7 + KNIGHT]))
        return true;
    if (c.blackTotal == 1 && loneKingAgainst(c.whiteTotal, whiteMinors, c.pieceCount[KNIGHT]))
        return true;
    return false;
}

void Controller::updateGameState() {
    Board& b = *board;
    if (b.sideToMove == WHITE)
        gameState |= WTM;
    else
        gameState &= ~WTM;
    const bool inCheck = b.inCheck(b.sideToMove);

    bool over = false;
    bool drawn = false;
    if (!b.hasLegalMove(b.plyLists[0])) {
        over = true;
        drawn = !inCheck;
    } else if (b.fiftyMoveCounter >= 100 || isRepetitionDraw() || isInsufficientMaterial()) {
        over = drawn = true;
    }
    if (over) {
        gameState |= GAMOV;
        if (b.sideToMove == BLACK)
            gameState |= WWON;
        else
            gameState &= ~WWON;
        if (drawn) gameState |= REM;
    }
    if (inCheck)
        gameState |= CHECK;
    else
        gameState &= ~CHECK;
}

void Controller::printGameState() const {
    static const char* const names[] = {"WAIT_GAME ", "WTM ", "GAMOV ", "REM ", "WWON ",
                                        "CNCLD ", "WAIT_MV ", "CHECK ", "RESIGN "};
    for (int bit = 0; bit < 9; ++bit)
        if (gameState & (1 << bit)) std::cout << names[bit];
}

Move Controller::randomBookMove() {
    return ::randomBookMove(*board, book, bookRandom, getTeeStream());
}

void Controller::requireRecordRoom() const {
    if (!board->hasRoomForGameMove())
        throw BadCmdException("Game record full - no room for another move.", 2);
}

void Controller::positionChanged() {
    board->generateMoves(0, true);
    updateGameState();
}

void Controller::resetClockForGame() {
    timeLeft = baseTime;
    movesToGo = movesPerControl;
    resignCount = 0;
}

int Controller::think(std::int64_t budgetMs, bool ponder) {
    int depth = 0;
    std::int64_t solveTime = -1;
    return search->think(budgetMs, &depth, ponder, 500, nullptr, &solveTime, false);
}

Controller& getController() {
    static Controller controller;
    // The Board comes into being right after the Controller, never before it:
    // a missing bitbase ends the program before the Board is touched.
    static const bool boardAttached = [] {
        controller.attachBoard(getBoard());
        return true;
    }();
    (void)boardAttached;
    return controller;
}
