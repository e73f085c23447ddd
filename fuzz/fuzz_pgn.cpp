// A PGN file of random bytes: the lexer always reaches the end of input with
// its token texts capped, and the reader reads game after game, playing each
// main line on the Board, with only its own errors escaping. Every game it
// accepts replays legally from its start position.
#include <cstdint>
#include <sstream>
#include <string>

#include "files/pgn_lexer.h"
#include "files/pgn_reader.h"
#include "fuzz/fuzz_support.h"
#include "position/board.h"

using namespace fuzzsupport;

namespace {

void lexWholeInput(const std::string& text) {
    std::stringbuf source(text, std::ios::in);
    PGNLexer lexer;
    lexer.reset(&source);
    // Every token but the last consumes at least one character.
    for (std::size_t n = 0; n <= text.size() + 1; ++n) {
        lexer.nextToken();
        require(lexer.tokenText.size() <= MAX_STRING_TOKEN, "token text capped");
        if (lexer.lookahead == TOKEN_EOF) {
            lexer.nextToken();
            require(lexer.lookahead == TOKEN_EOF, "end of file is sticky");
            return;
        }
    }
    fail("the lexer does not reach the end of input");
}

void replayGame(Board& b, const PGNDatabase& database) {
    std::string fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const auto tag = database.tags().find("FEN");
    if (tag != database.tags().end()) fen = tag->second;
    if (!b.setupFEN(fen)) return;
    Move legal[MAX_MOVES];
    for (const Move& m : database.moves()) {
        const int n = legalMoves(b, 0, legal);
        bool found = false;
        for (int i = 0; i < n && !found; ++i) found = legal[i].sameWord(m);
        require(found, "every move of an accepted game is legal where it was played");
        if (!b.historyHasRoom()) return;
        b.makeMove(m);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silenceStandardOutput();
    getBoard();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    lexWholeInput(text);

    static const std::string path = scratchPath("input.pgn");
    static const std::string log = scratchPath("error.log");
    if (!writeFile(path, data, size)) return 0;
    Board& b = getBoard();
    PGNDatabase& database = getPGNDatabase();
    require(database.create(log), "error log creatable");
    bool gameRead = false;
    try {
        database.open(path);
        gameRead = true;
    } catch (const ParseErrorException&) {
    }
    // Without resynchronisation a bad token may fail every later call too, so
    // the number of calls is bounded.
    for (int calls = 0; calls < 64; ++calls) {
        require(b.checkInvariants(), "the Board stays sound");
        if (gameRead) replayGame(b, database);
        gameRead = false;
        if (!database.isFileOpen() || database.atEnd()) break;
        try {
            database.nextGame();
            gameRead = true;
        } catch (const ParseErrorException&) {
        }
    }
    return 0;
}
