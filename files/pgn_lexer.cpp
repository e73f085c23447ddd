/*
 * Turns a PGN byte stream into tokens, one per nextToken call, left in lookahead and tokenText.
 * get and peek wrap the streambuf: they count lines and treat end of input as sticky. nextToken
 * skips whitespace and both comment forms, then picks a token kind from the first character. A
 * token starting with a digit becomes an integer, a game termination or a symbol; one starting
 * with a letter becomes a symbol.
 */
#include "files/pgn_lexer.h"

#include "base/util.h"

// A byte above 127 fails every test here, so such a byte ends a symbol.
bool isSymbolChar(char c) {
    return isAsciiAlnum(c) || c == '#' || c == '+' || c == '-' || c == ':' || c == '=' || c == '_';
}

// A function-local static, so it is built on the first call only. Its keys are the exact texts
// that the digit branch of nextToken collects.
const std::map<std::string, std::string>& resultMap() {
    static const std::map<std::string, std::string> map = {
        {"1-0", "W"}, {"0-1", "B"}, {"1/2-1/2", "R"}};
    return map;
}

const char* tokenKindName(int kind) {
    switch (kind) {
        case TOKEN_STRING: return "STRING";
        case TOKEN_INTEGER: return "INTEGER";
        case TOKEN_DOT: return ".";
        case TOKEN_ASTERISK: return "*";
        case TOKEN_LBRACKET: return "[";
        case TOKEN_RBRACKET: return "]";
        case TOKEN_LPAREN: return "(";
        case TOKEN_RPAREN: return ")";
        case TOKEN_LANGLE: return "<";
        case TOKEN_RANGLE: return ">";
        case TOKEN_NAG: return "NAG";
        case TOKEN_SYMBOL: return "SYMBOL";
        case TOKEN_GAME_TERMINATION: return "GAME_TERMINATION";
        default: return "???";
    }
}

// reset(nullptr) sets atEnd, so get and peek return -1 and nextToken yields TOKEN_EOF without
// touching a source.
void PGNLexer::reset(std::streambuf* src) {
    source = src;
    atEnd = src == nullptr;
    lineNumber = 1;
    lookahead = TOKEN_EOF;
}

// Once sbumpc reports end of file, atEnd stops any further read. Masking with 0xFF maps a negative
// char value into 0..255.
int PGNLexer::get() {
    if (atEnd) return -1;
    int c = source->sbumpc();
    if (c == std::char_traits<char>::eof()) {
        atEnd = true;
        return -1;
    }
    if (c == '\n') ++lineNumber;
    return c & 0xFF;
}

// Does not set atEnd itself; the get that follows does.
int PGNLexer::peek() {
    if (atEnd) return -1;
    int c = source->sgetc();
    if (c == std::char_traits<char>::eof()) return -1;
    return c & 0xFF;
}

// Consumes only the characters it keeps. The first other character stays in the stream for the
// next token.
void PGNLexer::readSymbolTail(std::string& text, bool slashAllowed) {
    for (;;) {
        int c = peek();
        if (c < 0) return;
        char ch = char(c);
        if (!isSymbolChar(ch) && !(slashAllowed && ch == '/')) return;
        get();
        append(text, ch, MAX_OTHER_TOKEN);
    }
}

// Whitespace and comments restart the loop; every other path sets lookahead and returns.
void PGNLexer::nextToken() {
    for (;;) {
        int c = get();
        if (c < 0) {
            lookahead = TOKEN_EOF;
            return;
        }
        char ch = char(c);
        switch (ch) {
            case '"': {
                // scratch is reused across strings. The swap moves the text into tokenText, and
                // the old tokenText lands in scratch, where the next string clears it.
                std::string& text = scratch;
                text.clear();
                for (;;) {
                    int s = get();
                    if (s < 0) {  // unterminated: the string is dropped
                        lookahead = TOKEN_EOF;
                        return;
                    }
                    if (s == '"') break;
                    append(text, char(s), MAX_STRING_TOKEN);
                }
                tokenText.swap(text);
                lookahead = TOKEN_STRING;
                return;
            }
            // The comment runs to the end of the line, and its newline is consumed with it.
            case ';':
                for (;;) {
                    int s = get();
                    if (s < 0) {
                        lookahead = TOKEN_EOF;
                        return;
                    }
                    if (s == '\n') break;
                }
                continue;
            case '{':
                for (;;) {  // brace comments do not nest
                    int s = get();
                    if (s < 0) {
                        lookahead = TOKEN_EOF;
                        return;
                    }
                    if (s == '}') break;
                }
                continue;
            case '(': lookahead = TOKEN_LPAREN; return;
            case ')': lookahead = TOKEN_RPAREN; return;
            case '*': lookahead = TOKEN_ASTERISK; return;
            case '.': lookahead = TOKEN_DOT; return;
            case '<': lookahead = TOKEN_LANGLE; return;
            case '>': lookahead = TOKEN_RANGLE; return;
            case '[': lookahead = TOKEN_LBRACKET; return;
            case ']': lookahead = TOKEN_RBRACKET; return;
            // For example "$14" gives TOKEN_NAG with tokenText "$14".
            case '$': {
                int n = get();
                if (n < 0) {
                    lookahead = TOKEN_EOF;
                    return;
                }
                if (!isAsciiAlnum(char(n))) {
                    lookahead = TOKEN_ERROR;  // the character after "$" stays consumed
                    return;
                }
                tokenText.assign(1, '$');
                tokenText.push_back(char(n));
                for (;;) {
                    int d = peek();
                    if (d < 0 || !isAsciiAlnum(char(d))) break;
                    get();
                    append(tokenText, char(d), MAX_OTHER_TOKEN);
                }
                lookahead = TOKEN_NAG;
                return;
            }
            default: break;
        }
        if (isAsciiSpace(ch)) continue;
        // For example "12." gives INTEGER "12" and leaves the dot for the next call. In "1-0", the
        // '-' sends "1" on into the tail (slashes allowed), giving "1-0", then GAME_TERMINATION
        // "W". "1/2-1/2" becomes "R". Any other text, such as "0-0", stays a SYMBOL.
        if (isAsciiDigit(ch)) {
            tokenText.assign(1, ch);
            for (;;) {
                int d = peek();
                if (d < 0 || !isAsciiDigit(char(d))) break;
                get();
                append(tokenText, char(d), MAX_OTHER_TOKEN);
            }
            int d = peek();
            if (d < 0 || !(isSymbolChar(char(d)) || d == '/')) {
                lookahead = TOKEN_INTEGER;
                return;
            }
            readSymbolTail(tokenText, true);
            const auto& results = resultMap();
            auto it = results.find(tokenText);
            if (it != results.end()) {
                tokenText = it->second;
                lookahead = TOKEN_GAME_TERMINATION;
            } else {
                lookahead = TOKEN_SYMBOL;
            }
            return;
        }
        // Here the tail takes no "/", so "e4", "Nf3+" and "O-O" are symbols.
        if (isAsciiAlpha(ch)) {
            tokenText.assign(1, ch);
            readSymbolTail(tokenText, false);
            lookahead = TOKEN_SYMBOL;
            return;
        }
        // "}", "%", "/", "-", control characters and bytes above 127.
        lookahead = TOKEN_ERROR;
        return;
    }
}
