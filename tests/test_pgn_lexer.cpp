/*
 * Checks that `PGNLexer` turns PGN text into the right tokens. `lex` feeds a string through the
 * lexer's stream buffer and records each token's kind and text until end of file. It also checks
 * that one more call still gives end of file, and it can return the line count. The tests then pin
 * the token table, line counting, length caps and kind names.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "files/pgn_lexer.h"

namespace {

struct Token {
    int kind;
    // Because the text is compared even for kinds without text, every expected token also states
    // what the lexer left from earlier, e.g. "1" for the dot after "1".
    std::string text;  // checked for every kind: text-less kinds keep the last text
    bool operator==(const Token& b) const { return kind == b.kind && text == b.text; }
};

std::ostream& operator<<(std::ostream& os, const Token& t) {
    return os << "{" << tokenKindName(t.kind) << "(" << t.kind << ") \"" << t.text << "\"}";
}

std::vector<Token> lex(const std::string& input, std::int64_t* lines = nullptr) {
    std::istringstream in(input);
    PGNLexer lexer;
    lexer.reset(in.rdbuf());
    std::vector<Token> out;
    // The guard caps the run at 1000 tokens, so a lexer that never reaches end of file makes the
    // test fail instead of hang.
    for (int guard = 0; guard < 1000; ++guard) {
        lexer.nextToken();
        out.push_back({lexer.lookahead, lexer.tokenText});
        if (lexer.lookahead == TOKEN_EOF) break;
    }
    // End of file is sticky.
    lexer.nextToken();
    EXPECT_EQ(lexer.lookahead, TOKEN_EOF);
    if (lines) *lines = lexer.lineNumber;
    return out;
}

}  // namespace

// Shows several edge cases. A digit run followed by a letter, slash or dash is a symbol ("1e4",
// "1/2", "3-"). A backslash does not escape a quote: it stays in the string, and the quote after
// it ends the string. Unterminated strings and comments give no token. Each byte of a non-ASCII
// character is its own error. A lone "$" gives nothing at all.
TEST(PgnLexer, TokenTable) {
    const int S = TOKEN_SYMBOL, I = TOKEN_INTEGER, E = TOKEN_EOF, X = TOKEN_ERROR;
    struct Case {
        const char* input;
        std::vector<Token> tokens;
    } cases[] = {
        {"1-0", {{TOKEN_GAME_TERMINATION, "W"}, {E, "W"}}},
        {"0-1 ", {{TOKEN_GAME_TERMINATION, "B"}, {E, "B"}}},
        {"1/2-1/2\n", {{TOKEN_GAME_TERMINATION, "R"}, {E, "R"}}},
        {"*", {{TOKEN_ASTERISK, ""}, {E, ""}}},
        {"1.", {{I, "1"}, {TOKEN_DOT, "1"}, {E, "1"}}},
        {"12...e5", {{I, "12"}, {TOKEN_DOT, "12"}, {TOKEN_DOT, "12"}, {TOKEN_DOT, "12"}, {S, "e5"}, {E, "e5"}}},
        {"1/2", {{S, "1/2"}, {E, "1/2"}}},
        {"0-0", {{S, "0-0"}, {E, "0-0"}}},
        {"1e4", {{S, "1e4"}, {E, "1e4"}}},
        {"O-O-O+ exd8=Q# Nbd7", {{S, "O-O-O+"}, {S, "exd8=Q#"}, {S, "Nbd7"}, {E, "Nbd7"}}},
        {"Ke2/", {{S, "Ke2"}, {X, "Ke2"}, {E, "Ke2"}}},
        {"$14", {{TOKEN_NAG, "$14"}, {E, "$14"}}},
        {"$ 1", {{X, ""}, {I, "1"}, {E, "1"}}},
        {"$", {{E, ""}}},
        {"$a1b", {{TOKEN_NAG, "$a1b"}, {E, "$a1b"}}},
        {"[Event \"A b\"]", {{TOKEN_LBRACKET, ""}, {S, "Event"}, {TOKEN_STRING, "A b"}, {TOKEN_RBRACKET, "A b"}, {E, "A b"}}},
        {"()<>", {{TOKEN_LPAREN, ""}, {TOKEN_RPAREN, ""}, {TOKEN_LANGLE, ""}, {TOKEN_RANGLE, ""}, {E, ""}}},
        {"\"a\\\"b", {{TOKEN_STRING, "a\\"}, {S, "b"}, {E, "b"}}},
        {"\"\"", {{TOKEN_STRING, ""}, {E, ""}}},
        {"e4 \"unterminated", {{S, "e4"}, {E, "e4"}}},
        {"e4 {unterminated", {{S, "e4"}, {E, "e4"}}},
        {"e4 { ; \n } d5", {{S, "e4"}, {S, "d5"}, {E, "d5"}}},
        {"e4 ; { d5\nc5", {{S, "e4"}, {S, "c5"}, {E, "c5"}}},
        {"e4!", {{S, "e4"}, {X, "e4"}, {E, "e4"}}},
        {"} % / -", {{X, ""}, {X, ""}, {X, ""}, {X, ""}, {E, ""}}},
        {"Nf3\xC3\xA9", {{S, "Nf3"}, {X, "Nf3"}, {X, "Nf3"}, {E, "Nf3"}}},
        {"\xE9" "e4", {{X, ""}, {S, "e4"}, {E, "e4"}}},
        {"e4\r\ne5\r\n", {{S, "e4"}, {S, "e5"}, {E, "e5"}}},
        {"\t\v\f e4", {{S, "e4"}, {E, "e4"}}},
        {"a_b:c=d", {{S, "a_b:c=d"}, {E, "a_b:c=d"}}},
        {"12", {{I, "12"}, {E, "12"}}},
        {"3-", {{S, "3-"}, {E, "3-"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(lex(c.input), c.tokens) << "input: " << c.input;
}

// Counting starts at 1, so empty input reports one line and each newline adds exactly one,
// wherever the lexer meets it.
TEST(PgnLexer, LinesAreCountedOnceEverywhere) {
    struct Case {
        const char* input;
        std::int64_t lines;
    } cases[] = {
        {"", 1},
        {"e4\n", 2},             // the newline ending a token is put back, counted once
        {"{a\nb} e4", 2},       // inside a brace comment
        {"; x\ne4", 2},         // ending a line comment
        {"\"a\nb\"", 2},        // inside a string
        {"e4\r\ne5\r\n", 3},    // CRLF lines
        {"$\n", 2},             // consumed after "$"
        {"\n\n\n", 4},
    };
    for (const auto& c : cases) {
        std::int64_t lines = 0;
        lex(c.input, &lines);
        EXPECT_EQ(lines, c.lines) << "input: " << c.input;
    }
    // A string keeps its newline.
    EXPECT_EQ(lex("\"a\nb\"")[0].text, "a\nb");
}

TEST(PgnLexer, TokenTextIsCappedWhileInputIsConsumed) {
    // The string is 100 bytes over the cap. Its text is cut to `MAX_STRING_TOKEN`, but the whole
    // string is still consumed, so "e4" comes out next as a clean symbol.
    std::string longString = "\"" + std::string(MAX_STRING_TOKEN + 100, 'x') + "\" e4";
    auto tokens = lex(longString);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].text.size(), MAX_STRING_TOKEN);
    EXPECT_EQ(tokens[1], (Token{TOKEN_SYMBOL, "e4"}));

    std::string longSymbol = std::string(MAX_OTHER_TOKEN * 3, 'a') + " 1-0";
    tokens = lex(longSymbol);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].text.size(), MAX_OTHER_TOKEN);
    EXPECT_EQ(tokens[1].kind, TOKEN_GAME_TERMINATION);

    // An overlong integer is cut to `MAX_OTHER_TOKEN` and still ends at the '.', which follows as
    // its own dot token.
    std::string longNumber = std::string(MAX_OTHER_TOKEN * 2, '7') + ".";
    tokens = lex(longNumber);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].kind, TOKEN_INTEGER);
    EXPECT_EQ(tokens[0].text.size(), MAX_OTHER_TOKEN);
    EXPECT_EQ(tokens[1].kind, TOKEN_DOT);
}

TEST(PgnLexer, KindNames) {
    EXPECT_STREQ(tokenKindName(TOKEN_STRING), "STRING");
    EXPECT_STREQ(tokenKindName(TOKEN_GAME_TERMINATION), "GAME_TERMINATION");
    EXPECT_STREQ(tokenKindName(TOKEN_DOT), ".");
    EXPECT_STREQ(tokenKindName(TOKEN_EOF), "???");
    EXPECT_STREQ(tokenKindName(TOKEN_ERROR), "???");
    EXPECT_STREQ(tokenKindName(99), "???");
    EXPECT_EQ(resultMap().size(), 3u);
}
