/*
 * Reads PGN games by recursive descent over the lexer's one-token lookahead. open resets the lexer
 * and the file, reads the first token, then parses the first game; nextGame parses each later one.
 * A game is read in order: tag pairs into tagMap, its start position set on the Board, then each
 * SAN move resolved against the Board's generated moves, played and recorded. Variations are
 * skipped, and the result token comes last. Every error leaves through fail, which flushes the log
 * first. Every reading call requires a successful create first.
 */
#include "files/pgn_reader.h"

#include "position/board.h"
#include "position/notation.h"

namespace {

// Framing lines of the "taglist" heading that parseNextGame writes to the log.
const char* const HYPHENS = "------------------------------------";  // 36

}  // namespace

PGNDatabase::PGNDatabase(Board* board) : boardPtr(board) {}

PGNDatabase::~PGNDatabase() = default;

// getBoard is called only when no Board was given, and only on first use; the pointer is kept
// after that.
Board& PGNDatabase::board() {
    if (!boardPtr) boardPtr = &getBoard();
    return *boardPtr;
}

// The flag only spares repeated calls; resultMap builds itself once anyway.
void PGNDatabase::initResultMap() {
    if (resultMapBuilt) return;
    resultMap();
    resultMapBuilt = true;
}

// logRequested is false, so logging() stays false for every later call, even while an old log is
// still open.
bool PGNDatabase::create() {
    initResultMap();
    logRequested = false;
    logLeft = false;
    created = true;
    return true;
}

// Clearing the stream's state drops failure bits left by the old log, so writes to the new one are
// not blocked.
bool PGNDatabase::create(const std::string& logName) {
    initResultMap();
    logRequested = true;
    // A close that fails is reported by the command that replaces the log.
    errorLogFile.close();
    errorLog.clear();
    const bool opened = errorLogFile.open(logName);
    logLeft = !opened && errorLogFile.heldByAnotherEngine();
    created = opened || logLeft;
    return created;
}

bool PGNDatabase::takeWriteFailure() { return errorLogFile.takeWriteFailure(); }

void PGNDatabase::flushLog() {
    if (!logging()) return;
    errorLog.flush();
    // The next call's lines reach the log again, so that a failed log is
    // noticed by every call that has something to write to it.
    errorLog.clear();
}

void PGNDatabase::requireCreated() const {
    // A command reports this like any reader error; the program goes on.
    if (!created) throw ParseErrorException("ERROR IN PGNPARSE: use create first.", 6);
}

// Flushing first puts the lines that explain the error into the log before the exception leaves.
void PGNDatabase::fail(const std::string& message, std::int32_t code) {
    flushLog();
    throw ParseErrorException(message, code);
}

// The lexer is detached before the file closes, so it never reads a closed buffer. If the open
// fails, fileOpen stays false and nextGame reports "No PGN file open.".
void PGNDatabase::open(const std::string& path) {
    requireCreated();
    lexer.reset(nullptr);
    pgnFile.close();
    fileOpen = false;
    gameNumber = 0;

    // Read-only, and regular files only.
    if (!pgnFile.open(path)) fail("File not found.", 3);
    if (pgnFile.isFile(engineLog) || pgnFile.isFile(errorLogFile.descriptor())) pgnFile.readWhole();
    pgnPath = path;
    fileOpen = true;
    // Primes the one-token lookahead that every parse step tests.
    lexer.reset(&pgnFile.buffer());
    nextToken();
    parseNextGame();
}

void PGNDatabase::nextToken() {
    lexer.nextToken();
    // The lexer takes a failed read for the end of the file; the reader stops.
    if (fileOpen && pgnFile.readFailed()) fail(readErrorMessage(pgnPath), 3);
}

// The checks run in this order, so a read failure is reported before end of file.
void PGNDatabase::nextGame() {
    requireCreated();
    if (!fileOpen) fail("No PGN file open.", 3);
    if (pgnFile.readFailed()) fail(readErrorMessage(pgnPath), 3);
    if (lexer.lookahead == TOKEN_EOF) fail("No more games in database.", 3);
    parseNextGame();
}

bool PGNDatabase::atEnd() const {
    requireCreated();
    return lexer.lookahead == TOKEN_EOF;
}

// games starts at 1 for the game that open has already read. For a file of three games, the loop
// runs twice and returns 3.
std::int64_t PGNDatabase::scan(const std::string& path) {
    open(path);
    std::int64_t games = 1;
    while (!atEnd()) {
        ++games;
        nextGame();
    }
    return games;
}

// On a mismatch, the log gets the expected kind as a number and the found kind by name; the error
// code is 1.
void PGNDatabase::match(int kind) {
    if (lexer.lookahead == kind) {
        nextToken();
        return;
    }
    if (logging()) {
        errorLog << "PARSE-FEHLER\n"
                 << "tokid     = " << kind << "\n"
                 << "lineno    = " << lexer.lineNumber << "\n"
                 << "lookahead = " << tokenName() << "\n";
    }
    fail("No match.", 1);
}

// On an error partway through a game, tagMap and gameMoves keep what was read so far.
void PGNDatabase::parseNextGame() {
    ++gameNumber;
    tagMap.clear();
    gameMoves.clear();
    while (lexer.lookahead == TOKEN_LBRACKET) parseTagPair();
    if (logging()) {
        errorLog << HYPHENS << "\n             taglist\n" << HYPHENS << "\n\n";
        for (const auto& [name, value] : tagMap) errorLog << "[" << name << " ---> " << value << "]\n";
    }
    parseGame();
    flushLog();
}

// A faulty tag is skipped up to its "]", and reading goes on. Whatever name and value were taken
// before the failure are still stored: "[Event 5]" stores Event as "5", since value is copied
// before the string match fails. Read failures are rethrown at once.
void PGNDatabase::parseTagPair() {
    std::string name, value;
    try {
        match(TOKEN_LBRACKET);
        name = lexer.tokenText;
        match(TOKEN_SYMBOL);
        value = lexer.tokenText;
        match(TOKEN_STRING);
        match(TOKEN_RBRACKET);
    } catch (const ParseErrorException&) {
        if (pgnFile.readFailed()) throw;
        if (logging()) {
            // The apostrophe is the Latin-1 acute accent, one byte.
            errorLog << "-> WARNING: Couldn\xB4t read tagpair in line " << lexer.lineNumber << "\n"
                     << "-> SKIPPING\n";
        }
        while (lexer.lookahead != TOKEN_RBRACKET && lexer.lookahead != TOKEN_EOF) nextToken();
        if (lexer.lookahead == TOKEN_EOF) {
            flushLog();
            throw;
        }
        nextToken();
    }
    tagMap[name] = value;
}

void PGNDatabase::parseGame() {
    Board& b = board();
    auto fen = tagMap.find("FEN");
    if (fen != tagMap.end()) {
        std::string text = fen->second;
        // Playing the moves from whatever position the Board held would
        // read the game wrongly or not at all.
        if (!b.setupFEN(text)) fail("Illegal FEN tag.", 1);
    } else {
        b.newGame();
    }
    // Generates ply list 0, which parseSAN resolves the first move against.
    b.generateMoves(0, true);

    parseMoveText();

    // TOKEN_ASTERISK carries no text; tokenText still holds the previous token's text, hence this
    // fixed "*".
    static const std::string unfinishedText(1, '*');
    const bool unfinished = lexer.lookahead == TOKEN_ASTERISK;
    const std::string& resultText = unfinished ? unfinishedText : lexer.tokenText;
    // If the lookahead is neither "*" nor W, B or R, resultCode keeps its earlier value, and the
    // match below throws "No match.".
    if (unfinished) {
        resultCode = RESULT_UNKNOWN;
    } else {
        if (resultText == "W")
            resultCode = RESULT_WHITE_WINS;
        else if (resultText == "B")
            resultCode = RESULT_BLACK_WINS;
        else if (resultText == "R")
            resultCode = RESULT_DRAW;
    }
    if (logging()) errorLog << "====> RESULT " << resultText << "\n";
    if (unfinished)
        match(TOKEN_ASTERISK);
    else
        match(TOKEN_GAME_TERMINATION);
}

// Reads bare moves and number-led moves until a token is neither a SYMBOL nor an INTEGER, normally
// the game's termination. After each move come any NAGs and at most one variation group.
void PGNDatabase::parseMoveText() {
    for (;;) {
        while (lexer.lookahead == TOKEN_SYMBOL) {
            parseMove();
            while (lexer.lookahead == TOKEN_NAG) match(TOKEN_NAG);
            if (lexer.lookahead == TOKEN_LPAREN) parseVariation();
        }
        if (lexer.lookahead != TOKEN_INTEGER) return;
        parseMoveNumber();
        parseMove();
        while (lexer.lookahead == TOKEN_NAG) match(TOKEN_NAG);
        if (lexer.lookahead == TOKEN_LPAREN) parseVariation();
    }
}

// After three plies, gamePly is 3 and 3/2+1 is 2, so "2..." fits Black's second move. A mismatch
// is only logged, and any number of dots is accepted.
void PGNDatabase::parseMoveNumber() {
    const std::int64_t number = parseInt64(lexer.tokenText);
    if (number != board().gamePly() / 2 + 1 && logging()) errorLog << "-> Wrong move number indication.\n";
    match(TOKEN_INTEGER);
    while (lexer.lookahead == TOKEN_DOT) match(TOKEN_DOT);
}

void PGNDatabase::parseMove() {
    Board& b = board();
    // A game is read as long as it fits the record; the commands that then
    // make moves or search refuse at the search's reserve themselves.
    if (!b.hasRoomForReadMove()) {
        if (logging()) {
            errorLog << "-> Game too long: game " << gameNumber << " goes beyond ply " << b.gamePly()
                     << " in line " << lexer.lineNumber << "\n";
        }
        fail("Game too long.", 2);
    }
    int error = SAN_FOUND;
    const Move move = parseSAN(lexer.tokenText, error, b);
    if (logging()) {
        errorLog << "MOVE NO#: " << b.gamePly() << "     " << move.toCoordinates()
                 << "               [lineno=" << lexer.lineNumber << "]\n";
    }
    // fail never returns, so these cases need no break.
    switch (error) {
        case SAN_FOUND: break;
        case SAN_SYNTAX_ERROR: fail("Syntax Error in SAN-Move.", 2);
        case SAN_NO_SUCH_MOVE: fail("SAN-Move not possible.", 2);
        default: fail("Move is ambiguous.", 2);
    }
    // Regenerating ply list 0 after the move prepares the list that the next SAN move is resolved
    // against.
    b.makeMove(move);
    gameMoves.push_back(move);
    b.generateMoves(0, true);
    match(TOKEN_SYMBOL);
}

// Sibling groups are handled in one call: in "(1... e5 (1... c5)) (1... e6)", depth goes 1, 2, 1,
// 0, and then the next "(" restarts it at 1.
void PGNDatabase::parseVariation() {
    // A depth counter instead of recursion: deep nesting cannot exhaust the stack.
    match(TOKEN_LPAREN);
    std::int64_t depth = 1;
    while (depth > 0) {
        switch (lexer.lookahead) {
            case TOKEN_LPAREN:
                ++depth;
                nextToken();
                break;
            case TOKEN_RPAREN:
                --depth;
                nextToken();
                if (depth == 0 && lexer.lookahead == TOKEN_LPAREN) {
                    depth = 1;
                    nextToken();
                }
                break;
            case TOKEN_EOF: fail("Unexpected end of file in RAV.", 1);
            default: nextToken(); break;
        }
    }
}

// The same start-up as parseGame, but a refused FEN returns false instead of throwing.
bool setUpGameStart(Board& board, const std::map<std::string, std::string>& tags) {
    bool ok = true;
    auto fen = tags.find("FEN");
    if (fen != tags.end()) {
        std::string text = fen->second;  // the set-up trims its text in place
        ok = board.setupFEN(text);
    } else {
        board.newGame();
    }
    board.generateMoves(0, true);
    return ok;
}

// A single instance, built on the first call; it has no Board until its first use.
PGNDatabase& getPGNDatabase() {
    static PGNDatabase database;
    return database;
}
