// The engine's one control object: the console command registry and its
// dispatcher, the game-state word read after every line, the clock and
// time-control settings, the resignation counters, the opening book and the
// PGN stepping state. It owns the Search. Reached through getController().
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "control/clock.h"
#include "files/book.h"
#include "position/types.h"

class Board;
class Search;

// Bits of Controller::gameState.
enum GameStateFlags : std::int32_t {
    WAIT_GAME = 0x001,  // waiting for a game (constructor)
    WTM = 0x002,        // white is to move
    GAMOV = 0x004,      // the game is over
    REM = 0x008,        // the game ended drawn
    WWON = 0x010,       // white won
    CNCLD = 0x020,      // the game was cancelled (quit)
    WAIT_MV = 0x040,    // waiting for a move
    CHECK = 0x080,      // the side to move is in check
    RESIGN = 0x100,     // the engine resigned
};

// Whole-word values written by the commands.
constexpr std::int32_t GAME_STATE_NEW = WTM | WAIT_MV;         // new, pgn replay
constexpr std::int32_t GAME_STATE_QUIT = GAMOV | CNCLD;        // quit
constexpr std::int32_t GAME_STATE_RESIGNED = GAMOV | RESIGN;   // engine resigned
constexpr std::int32_t GAME_STATE_SETUP = WAIT_MV;             // setboard, pgn new

class Controller {
public:
    // Base of the console commands. The objects are created once, live as
    // long as the Controller, and only BadCmdException may leave execute.
    class Command {
    public:
        Command();
        virtual ~Command();
        // The argument is the text after the keyword, trimmed; empty when none.
        virtual void execute(const std::string& argument) = 0;
        virtual const char* description() const = 0;
        virtual const char* details() const;

        Controller* owner;
        std::vector<std::string> keywords;  // first keyword, then aliases
    };

// The 27 commands, in registration order. Bodies: game and clock commands in
// commands_game.cpp, position and move commands in commands_position.cpp,
// debug and option commands in commands_debug.cpp, file commands in
// commands_files.cpp.
#define TAVI_DECLARE_COMMAND(Name)                           \
    class Name : public Command {                            \
    public:                                                  \
        Name();                                              \
        void execute(const std::string& argument) override;  \
        const char* description() const override;           \
    }
#define TAVI_DECLARE_COMMAND_WITH_DETAILS(Name)              \
    class Name : public Command {                            \
    public:                                                  \
        Name();                                              \
        void execute(const std::string& argument) override;  \
        const char* description() const override;           \
        const char* details() const override;               \
    }

    TAVI_DECLARE_COMMAND(CmdQuit);                              // quit
    TAVI_DECLARE_COMMAND(CmdNewGame);                           // new
    TAVI_DECLARE_COMMAND(CmdHelp);                              // help, ?
    TAVI_DECLARE_COMMAND(CmdDump);                              // d, dump
    TAVI_DECLARE_COMMAND(CmdDebugCommand);                      // dd
    TAVI_DECLARE_COMMAND(CmdMove);                              // m
    TAVI_DECLARE_COMMAND(CmdTakeback);                          // undo
    TAVI_DECLARE_COMMAND(CmdSanMove);                           // M
    TAVI_DECLARE_COMMAND(CmdOpenPGNDatabase);                   // PGN
    TAVI_DECLARE_COMMAND(CmdNextGameFromPGNDB);                 // PGNnext
    TAVI_DECLARE_COMMAND(CmdScanPGNDatabase);                   // PGNscan
    TAVI_DECLARE_COMMAND(CmdPGNMove);                           // pgn
    TAVI_DECLARE_COMMAND_WITH_DETAILS(CmdLoadFEN);              // setboard, sb
    TAVI_DECLARE_COMMAND(CmdInfo);                              // info
    TAVI_DECLARE_COMMAND(CmdPerft);                             // perft
    TAVI_DECLARE_COMMAND_WITH_DETAILS(CmdCreateBook);           // createbook
    TAVI_DECLARE_COMMAND(CmdLoadBook);                          // loadbook
    TAVI_DECLARE_COMMAND(CmdLevel);                             // level
    TAVI_DECLARE_COMMAND(CmdSearch);                            // go, s
    TAVI_DECLARE_COMMAND(CmdSetTime);                           // settime, st
    TAVI_DECLARE_COMMAND(CmdTime);                              // time
    TAVI_DECLARE_COMMAND_WITH_DETAILS(CmdRunEPD);               // runepd
    TAVI_DECLARE_COMMAND_WITH_DETAILS(CmdSetSearchOptions);     // sset
    TAVI_DECLARE_COMMAND_WITH_DETAILS(CmdTestMO);               // testmo
    TAVI_DECLARE_COMMAND(CmdAnalyze);                           // analyze, a
    TAVI_DECLARE_COMMAND(CmdPonder);                            // ponder
    TAVI_DECLARE_COMMAND(CmdCreateKEDB);                        // create_kedb

#undef TAVI_DECLARE_COMMAND
#undef TAVI_DECLARE_COMMAND_WITH_DETAILS

    // Prints "#Initializing controller ... ", registers the commands, reads the
    // configuration (first use), opens the start-up book, sets the clock
    // defaults, creates the Search and loads "kedb.kpk" (ending the program with
    // status 1 when it is missing). The Board is not touched: attachBoard
    // gives it after it was built.
    Controller();
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // Takes the Board's address; called once, right after the Board is built.
    void attachBoard(Board& theBoard);

    // Runs one console line. Every exception of the command passes through.
    void executeCommand(const std::string& line);

    // Recomputes WTM, CHECK and the game-over bits; ply list 0 must belong to
    // the current position. Never clears GAMOV, REM, RESIGN or CNCLD.
    void updateGameState();
    // Names of the set bits, each followed by a blank, to standard output.
    void printGameState() const;

    // A weighted random book move for the current position, or the null move.
    Move randomBookMove();

    // Throws BadCmdException when the game record has no room for a game move
    // and the search that may follow it.
    void requireRecordRoom() const;
    // Regenerates ply list 0 for the side to move, then recomputes the state.
    void positionChanged();
    // The clock and resignation counters of a fresh game or set-up.
    void resetClockForGame();
    // The clock fields as one value, and back.
    ClockState clockState() const;
    void setClockState(const ClockState& clock);
    // Runs Search::think with the given budget and the engine's fixed
    // arguments (maximum depth 500, no expected moves); returns its score.
    int think(std::int64_t budgetMs, bool ponder);
    // The resignation rule after a search that scored `score` and found a move.
    void applyResignationRule(int score);
    // The engine resigns for the side to move: the state word becomes
    // GAME_STATE_RESIGNED and resignedSide that side.
    void resign();

    // ---- fields in declared order ----
    std::map<std::string, Command*> commands;
    std::int32_t gameState = WAIT_GAME;
    Book book;
    bool useBook = false;
    std::int32_t clockMode = 1;          // 1 periods or increment, 0 fixed time per move
    std::int32_t movesPerControl = 40;   // 0: one period for the whole game
    std::int64_t baseTime = 300000;      // ms per period (mode 1) or per move (mode 0)
    std::int32_t increment = 0;          // ms added to every budget in mode 1
    std::int64_t timeLeft = 0;           // ms on the engine's clock; may go negative
    std::int32_t movesToGo = 0;          // moves left in the current period
    std::int32_t resignScore = -600;
    std::int32_t resignLimit = 3;
    std::int32_t resignCount = 0;
    // The colour that resigned, while RESIGN is set: the result line names it
    // whatever is played after the resignation.
    std::int32_t resignedSide = 0;
    bool pgnGameLoaded = false;
    std::int32_t pgnMoveCursor = 0;
    Search* search = nullptr;  // owned
    Board* board = nullptr;    // not owned

    // Random source of the book-move draw (rand() unless a test injects one).
    BookRandom bookRandom;

private:
    // The command objects, created once and freed with the Controller.
    std::vector<std::unique_ptr<Command>> commandObjects;

    void registerCommands();
    void initBookAndClock();
    // Whether the current position stands on the board for the third time.
    bool isRepetitionDraw();
    bool isInsufficientMaterial() const;
};

Controller& getController();
