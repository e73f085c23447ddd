// The PGN game database: reads a PGN file one game at a time by recursive
// descent over the lexer's tokens, playing each game's main line on the
// engine's Board, and optionally writes the diagnostic log "error.log".
//
// Read forms: tag pairs, SAN moves with move numbers ("12." and "12..."),
// numeric annotations ("$1"), brace and semicolon comments, variations in
// parentheses (skipped, never parsed), the terminations "1-0", "0-1",
// "1/2-1/2" and "*". Suffix annotations such as "e4!" are not read.
//
// Errors are thrown as ParseErrorException:
//   1 "No match.", "Unexpected end of file in RAV.", "Illegal FEN tag."
//   2 "Syntax Error in SAN-Move.", "SAN-Move not possible.", "Move is ambiguous.",
//     "Game too long."
//   3 "File not found.", "No PGN file open.", "No more games in database.",
//     "Couldn't read '<path>'." (a read error: the reading stops there, and
//     every further call on the file gives it again)
//   6 "ERROR IN PGNPARSE: use create first."
// After an error there is no resynchronisation: the next game starts at the
// token where the error was found.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/input_file.h"
#include "base/log_file.h"
#include "base/util.h"
#include "files/pgn_lexer.h"
#include "position/types.h"

class Board;

// An error of the reader: the message and its code, as listed above.
struct ParseErrorException {
    std::string message;
    std::int32_t code = 0;
    ParseErrorException(std::string m, std::int32_t c) : message(std::move(m)), code(c) {}
};

constexpr int RESULT_WHITE_WINS = 0;
constexpr int RESULT_BLACK_WINS = 1;
constexpr int RESULT_DRAW = 2;
constexpr int RESULT_UNKNOWN = 3;

class PGNDatabase {
public:
    // The Board is looked up on first use when none is given, so building the
    // database does not build the Board.
    explicit PGNDatabase(Board* board = nullptr);
    ~PGNDatabase();
    PGNDatabase(const PGNDatabase&) = delete;
    PGNDatabase& operator=(const PGNDatabase&) = delete;

    // Prepares the reader without a log (an open log stays open and receives
    // nothing more).
    bool create();
    // Prepares the reader and creates or empties the log. A log that another
    // engine in the same folder holds is left to it: the reader is created
    // without one (logLeftToAnotherEngine). False, and the reader not
    // created, when the log cannot be created or is refused otherwise (a
    // pipe, a directory, a device other than the null device).
    bool create(const std::string& logName);
    bool isCreated() const { return created; }
    // The last create named a log that another engine holds.
    bool logLeftToAnotherEngine() const { return logLeft; }
    // The log's question (LogFile::takeWriteFailure): true when lines of the
    // reader calls made since the last call did not reach the log, the close
    // of the log that a create replaced included.
    bool takeWriteFailure();

    // The engine's log (-1 for none). A PGN file that is this file, or the
    // reader's own log, is read whole when it is opened, so that the reader
    // never reads back what it and the engine write while it reads.
    void setEngineLog(int descriptor) { engineLog = descriptor; }
    // Opens a regular file read-only and reads its first game.
    void open(const std::string& path);
    // Reads the next game of the open file.
    void nextGame();
    // No further game can be read.
    bool atEnd() const;
    // Opens the file and reads every game; the number of games read. Stops at
    // the first failing game with its exception.
    std::int64_t scan(const std::string& path);

    const std::map<std::string, std::string>& tags() const { return tagMap; }
    const std::vector<Move>& moves() const { return gameMoves; }
    bool isFileOpen() const { return fileOpen; }

    // Lexer access: the lookahead token and its name in diagnostics.
    // nextToken fails like every reader call when the file cannot be read.
    void nextToken();
    int lookahead() const { return lexer.lookahead; }
    const std::string& tokenText() const { return lexer.tokenText; }
    std::int64_t lineNumber() const { return lexer.lineNumber; }
    const char* tokenName() const { return tokenKindName(lexer.lookahead); }
    void initResultMap();

    std::int32_t resultCode = RESULT_UNKNOWN;

private:
    Board& board();
    void requireCreated() const;
    bool logging() const { return logRequested && errorLogFile.isOpen(); }
    // The log lines of a reader call reach the file by its end, so a failed
    // write is known to the command that made the call.
    void flushLog();
    [[noreturn]] void fail(const std::string& message, std::int32_t code);

    void match(int kind);
    void parseNextGame();
    void parseTagPair();
    void parseGame();
    void parseMoveText();
    void parseMoveNumber();
    void parseMove();
    void parseVariation();

    PGNLexer lexer;
    InputFile pgnFile;
    std::string pgnPath;
    int engineLog = -1;
    bool resultMapBuilt = false;
    std::map<std::string, std::string> tagMap;
    std::vector<Move> gameMoves;
    Board* boardPtr;
    bool created = false;
    bool fileOpen = false;
    std::int64_t gameNumber = 0;  // of the open file, from 1, in the log's diagnostics
    LogFile errorLogFile;
    std::ostream errorLog{&errorLogFile};
    bool logRequested = false;
    bool logLeft = false;
};

PGNDatabase& getPGNDatabase();

// Sets the Board to a game's start position: its "FEN" tag when it has one,
// else the standard start; then generates ply list 0. False when the FEN tag
// is refused (the Board is then unchanged, apart from ply list 0).
bool setUpGameStart(Board& board, const std::map<std::string, std::string>& tags);

// Runs a reader call for a console command: a ParseErrorException leaves it as
// a BadCmdException with the same message and code 6.
template <class Call>
auto runPGNCommand(Call&& call) -> decltype(call()) {
    try {
        return call();
    } catch (const ParseErrorException& e) {
        throw BadCmdException(e.message, 6);
    }
}
