// Tokens of PGN game files: one token of lookahead over a character stream,
// comments consumed here, line counting, and the map of game results.
#pragma once

#include <cstdint>
#include <map>
#include <streambuf>
#include <string>

constexpr int TOKEN_STRING = 0;
constexpr int TOKEN_INTEGER = 1;
constexpr int TOKEN_DOT = 2;
constexpr int TOKEN_ASTERISK = 3;
constexpr int TOKEN_LBRACKET = 4;
constexpr int TOKEN_RBRACKET = 5;
constexpr int TOKEN_LPAREN = 6;
constexpr int TOKEN_RPAREN = 7;
constexpr int TOKEN_LANGLE = 8;
constexpr int TOKEN_RANGLE = 9;
constexpr int TOKEN_NAG = 10;
constexpr int TOKEN_SYMBOL = 11;
constexpr int TOKEN_GAME_TERMINATION = 12;
constexpr int TOKEN_EOF = 13;
constexpr int TOKEN_ERROR = 14;

// Token text is capped so that a hostile file cannot exhaust memory; the
// characters beyond the cap are still consumed.
constexpr std::size_t MAX_STRING_TOKEN = 1u << 20;
constexpr std::size_t MAX_OTHER_TOKEN = 4096;

// Letters, digits and "#+-:=_" (ASCII only: bytes above 127 are none of them).
bool isSymbolChar(char c);

// "1-0" -> "W", "0-1" -> "B", "1/2-1/2" -> "R"; built on first use.
const std::map<std::string, std::string>& resultMap();

// Name of a token kind for diagnostics: "STRING", "INTEGER", ".", ..., "???"
// for end of file, error and unknown kinds.
const char* tokenKindName(int kind);

class PGNLexer {
public:
    // Reads from `source` (not owned); line 1, no token read yet.
    void reset(std::streambuf* source);
    // Reads the next token into lookahead and tokenText. After TOKEN_EOF every
    // further call gives TOKEN_EOF again.
    void nextToken();

    int lookahead = TOKEN_EOF;
    std::string tokenText;   // kept by the kinds that carry no text
    std::int64_t lineNumber = 1;

private:
    int get();  // next character as 0..255, or -1 at end of input / read failure
    int peek();
    void append(std::string& text, char c, std::size_t cap) {
        if (text.size() < cap) text.push_back(c);
    }
    // Runs of symbol characters (and "/" when allowed) after the first.
    void readSymbolTail(std::string& text, bool slashAllowed);

    std::string scratch;  // string being read; dropped when the file ends inside it
    std::streambuf* source = nullptr;
    bool atEnd = false;
};
