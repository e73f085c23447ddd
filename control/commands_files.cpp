// PGN database, book creation, EPD test-suite and move-ordering commands.
#include <algorithm>
#include <cstddef>
#include <iostream>
#include <ostream>
#include <string>

#include "base/config.h"
#include "base/tee_stream.h"
#include "base/unix_file.h"
#include "base/util.h"
#include "control/controller.h"
#include "files/book.h"
#include "files/epd.h"
#include "files/move_ordering.h"
#include "files/pgn_reader.h"
#include "position/board.h"
#include "position/hash.h"
#include "search/search.h"

namespace {

const char* const PGN_ERROR_LOG = "error.log";

// A fixed-depth tree must not be cut short by the clock: half an hour.
constexpr std::int64_t MOVE_ORDERING_TIME_LIMIT_MS = 1800000;

// The suite runners leave the Board at the last position they set up, which
// may be a line they could not read; later commands walk ply list 0 without
// generating it, so it must belong to that position whatever happened.
class PlyListRestorer {
public:
    explicit PlyListRestorer(Board& board) : board(board) {}
    ~PlyListRestorer() {
        if (board.sideToMove != 0) board.generateMoves(0, true);  // 0: nothing set up yet
    }
    PlyListRestorer(const PlyListRestorer&) = delete;
    PlyListRestorer& operator=(const PlyListRestorer&) = delete;

private:
    Board& board;
};

// What a PGN command has to say about error.log is said once, after the
// command's own lines (and before the error line of a command that fails):
// that the command read without the log because another engine in the folder
// holds it (said by the command that created the reader), and that the log
// failed; what the command read and printed stands.
void reportLog(PGNDatabase& database, bool createdTheReader) {
    std::ostream& out = getTeeStream();
    if (createdTheReader && database.logLeftToAnotherEngine())
        out << "Error - Couldn't create '" << PGN_ERROR_LOG << "'." << refusalReason(true) << std::endl;
    if (database.takeWriteFailure()) out << "Error - Couldn't write '" << PGN_ERROR_LOG << "'." << std::endl;
}

// The PGN reader, told which file the engine's log writes to.
PGNDatabase& pgnReader() {
    PGNDatabase& database = getPGNDatabase();
    database.setEngineLog(getTeeStream().logDescriptor());
    return database;
}

// The PGN commands create the reader with its log. When the log cannot be
// created for another reason than another engine's lock, the reader is
// unusable, which is reported like any reader error.
void createReaderWithLog(PGNDatabase& database) {
    if (database.create(PGN_ERROR_LOG)) return;
    reportLog(database, false);
    throw BadCmdException("Couldn't create 'error.log'.", 6);
}

// Runs a reader call that reads a game. Whether it succeeds or fails, the
// moves the reader kept are the ones it played on the Board since the game's
// set-up, so the step cursor stands behind them.
template <class Call>
void readGames(Controller& controller, PGNDatabase& database, bool createdTheReader, Call&& call) {
    try {
        runPGNCommand(call);
    } catch (...) {
        controller.pgnMoveCursor = std::int32_t(database.moves().size());
        reportLog(database, createdTheReader);
        throw;
    }
    controller.pgnMoveCursor = std::int32_t(database.moves().size());
}

// Sets the Board to the loaded game's start: its FEN tag, else a new game.
// A FEN value the set-up refuses leaves the Board as it was.
void setUpGameStart(Board& board, const PGNDatabase& database) {
    const auto& tags = database.tags();
    const auto fen = tags.find("FEN");
    if (fen != tags.end()) {
        std::string text = fen->second;  // the set-up may rewrite its argument
        board.setupFEN(text);
    } else {
        board.newGame();
    }
    board.generateMoves(0, true);
}

}  // namespace

Controller::CmdOpenPGNDatabase::CmdOpenPGNDatabase() { keywords = {"PGN"}; }
void Controller::CmdOpenPGNDatabase::execute(const std::string& argument) {
    PGNDatabase& database = pgnReader();
    createReaderWithLog(database);
    const std::string path = getConfig().pgnDirectory + argument;
    readGames(*owner, database, true, [&] { database.open(path); });
    owner->pgnGameLoaded = true;
    reportLog(database, true);
}
const char* Controller::CmdOpenPGNDatabase::description() const {
    return "PGN <filename> - opens a PGN database file.";
}

Controller::CmdNextGameFromPGNDB::CmdNextGameFromPGNDB() { keywords = {"PGNnext"}; }
void Controller::CmdNextGameFromPGNDB::execute(const std::string&) {
    if (!owner->pgnGameLoaded) throw BadCmdException("No PGN-File open.", 6);
    PGNDatabase& database = getPGNDatabase();
    readGames(*owner, database, false, [&] { database.nextGame(); });
    reportLog(database, false);
}
const char* Controller::CmdNextGameFromPGNDB::description() const {
    return "Gets the next game from an opened PGN database file.";
}

Controller::CmdScanPGNDatabase::CmdScanPGNDatabase() { keywords = {"PGNscan"}; }
void Controller::CmdScanPGNDatabase::execute(const std::string& argument) {
    PGNDatabase& database = pgnReader();
    createReaderWithLog(database);
    const std::string path = getConfig().pgnDirectory + argument;
    std::int64_t games = 0;
    readGames(*owner, database, true, [&] { games = database.scan(path); });
    owner->pgnGameLoaded = true;
    std::ostream& out = getTeeStream();
    out << std::string(38, '=') << std::endl;
    out << "TOTAL GAMES READ: " << games << std::endl;
    reportLog(database, true);
}
const char* Controller::CmdScanPGNDatabase::description() const {
    return "Scan syntax of complete database.";
}

Controller::CmdPGNMove::CmdPGNMove() { keywords = {"pgn"}; }
void Controller::CmdPGNMove::execute(const std::string& argument) {
    if (!owner->pgnGameLoaded) throw BadCmdException("No PGN-File open.", 6);
    if (argument.empty()) return;
    const PGNDatabase& database = getPGNDatabase();
    const std::vector<Move>& moves = database.moves();
    const std::int32_t moveCount = std::int32_t(moves.size());
    Board& board = *owner->board;
    std::ostream& out = getTeeStream();

    switch (argument[0]) {
        case '+': {
            bool fits = true;
            if (owner->pgnMoveCursor >= 0 && owner->pgnMoveCursor < moveCount) {
                owner->requireRecordRoom();
                // The position may have changed since the game was read; only
                // the very move the position generates, and a legal one, is made.
                fits = board.makeMoveIfLegal(moves[std::size_t(owner->pgnMoveCursor)]) != 0;
                if (fits) ++owner->pgnMoveCursor;
            }
            owner->positionChanged();
            if (!fits) throw BadCmdException("The next game move does not fit the position.", 6);
            break;
        }
        case '-':
            if (board.movesSinceSetup() <= 0) return;
            board.takeBackGameMove();
            if (owner->pgnMoveCursor > 0) --owner->pgnMoveCursor;
            owner->positionChanged();
            break;
        case 'n':
            owner->gameState = GAME_STATE_SETUP;
            setUpGameStart(board, database);
            owner->updateGameState();
            owner->pgnMoveCursor = 0;
            break;
        case '#': {
            setUpGameStart(board, database);
            owner->gameState = GAME_STATE_NEW;
            std::int32_t made = 0;
            for (const Move& move : moves) {
                // Like every game move: only while the reserve stays free.
                if (!board.hasRoomForGameMove()) break;
                out << board.gamePly() << ", " << board.fiftyMoveCounter << ": " << move.toCoordinates()
                    << "  ";
                owner->updateGameState();
                // The flag names go to the console only; the tee stream writes
                // through to the same console buffer, so the order holds.
                owner->printGameState();
                out << std::endl;
                // The start position may not be the one the game was read from
                // (a FEN tag the set-up refuses); never make a move that does not fit.
                if (!board.makeMoveIfLegal(move)) break;
                board.generateMoves(0, true);
                ++made;
            }
            out << std::endl;
            owner->pgnMoveCursor = made;
            owner->updateGameState();
            if (made != moveCount) {
                owner->requireRecordRoom();  // a full record is the reason given first
                throw BadCmdException("The next game move does not fit the position.", 6);
            }
            break;
        }
        default: break;
    }
}
const char* Controller::CmdPGNMove::description() const { return "pgn + | - | [n]ew | #"; }

Controller::CmdCreateBook::CmdCreateBook() { keywords = {"createbook"}; }
void Controller::CmdCreateBook::execute(const std::string& argument) {
    const CreateBookArguments arguments = parseCreateBookArguments(argument);
    const Config& config = getConfig();
    const std::string pgnPath = config.pgnDirectory + arguments.pgnName;
    const std::string bookPath = config.bookDirectory + arguments.bookName;
    pgnReader();
    // Progress of the writer goes to the console only, the game lines and the
    // summary also to the log.
    createBook(pgnPath, bookPath, arguments.depth, getTeeStream(), std::cout);
    owner->pgnGameLoaded = true;
    // The Board stands after the replayed plies of the last game.
    owner->pgnMoveCursor =
        std::int32_t(std::min<std::size_t>(getPGNDatabase().moves().size(), std::size_t(arguments.depth)));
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
void Controller::CmdRunEPD::execute(const std::string& argument) {
    Controller& controller = *owner;
    Board& board = *controller.board;
    Search& search = *controller.search;
    const PlyListRestorer restorer(board);
    EpdEngine engine;
    engine.board = &board;
    engine.epdDirectory = getConfig().epdDirectory;
    engine.logDescriptor = getTeeStream().logDescriptor();
    engine.hashSizeBytes = board.hash->sizeInBytes();
    engine.setFixedMoveTime = [&controller](std::int64_t milliseconds) {
        controller.clockMode = 0;
        controller.baseTime = milliseconds;
    };
    engine.search = [&search](std::int64_t milliseconds, const std::vector<Move>& moves, bool bestMoveMode) {
        EpdSearchResult result;
        int depth = 0;
        std::int64_t solveTime = -1;
        result.score = search.think(milliseconds, &depth, false, 500, &moves, &solveTime, bestMoveMode);
        result.move = search.pv[0][0].move;
        result.depth = depth;
        result.solveTime = solveTime;
        result.nodes = double(search.nodes) + double(search.qNodes);
        result.betaCutoffs = double(search.betaCutoffs);
        result.firstMoveCutoffs = double(search.firstMoveCutoffs);
        return result;
    };
    runEpdSuite(argument, engine, getTeeStream());
}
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
void Controller::CmdTestMO::execute(const std::string& argument) {
    Board& board = *owner->board;
    Search& search = *owner->search;
    const PlyListRestorer restorer(board);
    MoveOrderingEngine engine;
    engine.board = &board;
    engine.fenDirectory = getConfig().fenDirectory;
    engine.logDescriptor = getTeeStream().logDescriptor();
    engine.setExtensions = [&search](bool on) { search.useExtensions = on; };
    engine.search = [&search](int depth) {
        int reached = 0;
        std::int64_t solveTime = -1;
        search.think(MOVE_ORDERING_TIME_LIMIT_MS, &reached, false, depth, nullptr, &solveTime, true);
        MoveOrderingSearchResult result;
        result.nodes = double(search.nodes);
        result.quiescenceNodes = double(search.qNodes);
        result.betaCutoffs = double(search.betaCutoffs);
        result.firstMoveCutoffs = double(search.firstMoveCutoffs);
        return result;
    };
    engine.clock = [] { return nowMilliseconds(); };
    runMoveOrderingTest(argument, engine, getTeeStream());
}
const char* Controller::CmdTestMO::description() const { return "Test move ordering. [HELP]"; }
const char* Controller::CmdTestMO::details() const {
    return "- testmo <file_name> <d> \n"
           "- with file_name: name of a file containing test positions\n"
           "-      d        : generate trees with depths d\n";
}
