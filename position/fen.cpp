/*
 * Turns FEN text into the Board's position. parseFEN reads the fields into a square array and
 * plain values. setupFEN then refuses positions the generators and search cannot handle, drops an
 * impossible en-passant square or castling right, and only then sets keys, clears the tables and
 * builds the bitboards. loadFENFile hands the first line of a file in the configured directory to
 * setupFEN. Squares number from a8 = 0 along each row to h1 = 63, so a lower row index is a higher
 * rank.
 */
#include "position/fen.h"

#include <iostream>

#include "base/config.h"
#include "base/input_file.h"
#include "base/tee_stream.h"
#include "base/util.h"
#include "position/board.h"
#include "position/hash.h"

namespace {

// Case is ignored here; parseFEN takes the piece's colour from the letter's case instead.
int pieceOfLetter(char c) {
    switch (c) {
        case 'p': case 'P': return PAWN;
        case 'n': case 'N': return KNIGHT;
        case 'b': case 'B': return BISHOP;
        case 'r': case 'R': return ROOK;
        case 'q': case 'Q': return QUEEN;
        case 'k': case 'K': return KING;
        default: return NO_PIECE;
    }
}

// Reads a run of decimal digits at pos (at least one) with a saturating value.
bool readNumber(const std::string& text, std::size_t& pos, std::int64_t& value) {
    // When no digit follows, pos is left where it was; otherwise it stops on the first non-digit.
    std::size_t start = pos;
    while (pos < text.size() && isAsciiDigit(text[pos])) ++pos;
    if (pos == start) return false;
    value = parseInt64(text.substr(start, pos - start));
    return true;
}

// How many men of `side` attack `target` in the square array (set-up checks only).
int attackersInArray(const SquareArray& squares, int target, int side) {
    const int tf = target & 7, tr = target >> 3;
    auto pieceAt = [&](int f, int r) -> int {
        int s = r * 8 + f;
        return squares.colour(s) == side ? squares.piece(s) : -1;
    };
    auto occupied = [&](int f, int r) { return squares.colour(r * 8 + f) != EMPTY; };
    int count = 0;
    // Pawns: a white pawn attacks towards rank 8 (lower rows).
    int pawnRow = side == WHITE ? tr + 1 : tr - 1;
    if (pawnRow >= 0 && pawnRow < 8)
        for (int df = -1; df <= 1; df += 2) {
            int f = tf + df;
            if (f >= 0 && f < 8 && pieceAt(f, pawnRow) == PAWN) ++count;
        }
    static const int knightSteps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2},
                                          {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    for (const auto& step : knightSteps) {
        int f = tf + step[0], r = tr + step[1];
        if (f >= 0 && f < 8 && r >= 0 && r < 8 && pieceAt(f, r) == KNIGHT) ++count;
    }
    // A king on a neighbouring square is counted and that ray skipped. Otherwise the walk goes
    // outwards counting a queen or the slider of the direction's kind and stops at the first
    // occupied square, so at most one slider counts per direction, adjacent ones included.
    for (int df = -1; df <= 1; ++df)
        for (int dr = -1; dr <= 1; ++dr) {
            if (!df && !dr) continue;
            int f = tf + df, r = tr + dr;
            if (f >= 0 && f < 8 && r >= 0 && r < 8 && pieceAt(f, r) == KING) {
                ++count;
                continue;
            }
            bool diagonal = df && dr;
            while (f >= 0 && f < 8 && r >= 0 && r < 8) {
                int p = pieceAt(f, r);
                if (p == QUEEN || p == (diagonal ? BISHOP : ROOK)) ++count;
                if (occupied(f, r)) break;
                f += df;
                r += dr;
            }
        }
    return count;
}

}  // namespace

bool parseFEN(std::string& fen, SquareArray& squares, int& epSquare, int& halfmoveClock,
              int& castling, int& fullmoveMinus1, int& side) {
    // Trimming lets the end of the string mark omitted counters, which trailing blanks would hide;
    // the caller's string is changed in place.
    fen = trim(fen);
    const std::string text = fen.substr(0, 255);
    std::size_t pos = 0;
    // at() gives '\0' past the end, so a short string fails on the next expected character instead
    // of reading out of range.
    auto at = [&](std::size_t i) { return i < text.size() ? text[i] : '\0'; };

    for (int row = 0; row < 8; ++row) {
        int file = 0;
        while (file < 8) {
            char c = at(pos++);
            // Example: "3p4" moves file to 3, puts a pawn on file 3, then adds 4 to reach 8; '0',
            // '9' and runs past 8 are refused.
            if (c >= '1' && c <= '8') {
                file += c - '0';
                if (file > 8) return false;
            } else if (int piece = pieceOfLetter(c)) {
                // Squares are set as they are read, so after a false return the array can hold
                // part of a board.
                squares.set(row * 8 + file, isAsciiUpper(c) ? WHITE : BLACK, piece);
                ++file;
            } else {
                return false;
            }
        }
        if (at(pos++) != (row < 7 ? '/' : ' ')) return false;
    }

    char c = at(pos++);
    if (c == 'w') side = WHITE;
    else if (c == 'b') side = BLACK;
    else return false;
    if (at(pos++) != ' ') return false;

    castling = 0;
    if (at(pos) == '-') {
        ++pos;
    } else {
        // Letters may come in any order; a repeat fails, and an empty field between two spaces
        // leaves no rights.
        while (at(pos) != ' ') {
            int bit;
            switch (at(pos)) {
                case 'K': bit = CASTLE_WK; break;
                case 'Q': bit = CASTLE_WQ; break;
                case 'k': bit = CASTLE_BK; break;
                case 'q': bit = CASTLE_BQ; break;
                default: return false;
            }
            if (castling & bit) return false;
            castling |= bit;
            ++pos;
        }
    }
    if (at(pos++) != ' ') return false;

    c = at(pos++);
    if (c == '-') {
        epSquare = 0;
    } else if (c >= 'a' && c <= 'h' && at(pos) >= '1' && at(pos) <= '8') {
        // Example: "e3" gives 4 + 8 × (8 − 3) = 44, row 5.
        epSquare = (c - 'a') + 8 * ('8' - at(pos));
        ++pos;
    } else {
        return false;
    }

    halfmoveClock = 0;
    fullmoveMinus1 = 0;
    // Both counters may be left out together, giving 0 and 0; one without the other fails.
    if (pos == text.size()) return true;
    if (at(pos++) != ' ') return false;
    std::int64_t halfmove, fullmove;
    if (!readNumber(text, pos, halfmove)) return false;
    if (at(pos++) != ' ') return false;
    if (!readNumber(text, pos, fullmove)) return false;
    // Whatever follows the fullmove number is ignored.
    halfmoveClock = int(halfmove > 255 ? 255 : halfmove);
    // readNumber reads only digits, so fullmove 0 and 1 both give 0, and an oversized value is
    // held below INT32_MAX.
    fullmoveMinus1 = int(fullmove < 1 ? 0 : (fullmove > INT32_MAX ? INT32_MAX - 1 : fullmove - 1));
    return true;
}

bool Board::setupFEN(std::string& fen) {
    fen = trim(fen);
    SquareArray squares;
    squares.clear();
    int ep = 0, fifty = 0, castling = 0, fullmoveMinus1 = 0, side = WHITE;
    if (!parseFEN(fen, squares, ep, fifty, castling, fullmoveMinus1, side)) return false;

    // Positions the generators and the search cannot handle are refused.
    int kings[3] = {0, 0, 0}, men[3] = {0, 0, 0}, pawns[3] = {0, 0, 0}, kingSquare[3] = {0, 0, 0};
    for (int s = 0; s < 64; ++s) {
        int colour = squares.colour(s);
        if (colour == EMPTY) continue;
        ++men[colour];
        if (squares.piece(s) == KING) {
            ++kings[colour];
            kingSquare[colour] = s;
        }
        if (squares.piece(s) == PAWN) {
            ++pawns[colour];
            // s < 8 and s >= 56 are rows 0 and 7, the eighth and first ranks, where no pawn can
            // stand.
            if (s < 8 || s >= 56) return false;
        }
    }
    for (int colour = BLACK; colour <= WHITE; ++colour)
        if (kings[colour] != 1 || men[colour] > 16 || pawns[colour] > 8) return false;
    const int other = side ^ 3;
    // The side that has just moved must not be in check, or its king could be taken.
    if (attackersInArray(squares, kingSquare[other], side) > 0) return false;
    // No move gives more than a double check, and the evasion generator
    // answers at most two check lines.
    if (attackersInArray(squares, kingSquare[side], other) > 2) return false;

    // An en-passant square counts only where a double step can just have
    // happened; otherwise it is taken as none.
    if (ep != 0) {
        // Example with white to move after d7-d5: ep is d6 = 19 in row 2, a black pawn stands on
        // 27 (d5), and 19 and 11 (d7) are empty.
        bool valid;
        if (side == WHITE)
            valid = rowOf(ep) == 2 && squares.colour(ep + 8) == BLACK && squares.piece(ep + 8) == PAWN &&
                    squares.colour(ep) == EMPTY && squares.colour(ep - 8) == EMPTY;
        else
            valid = rowOf(ep) == 5 && squares.colour(ep - 8) == WHITE && squares.piece(ep - 8) == PAWN &&
                    squares.colour(ep) == EMPTY && squares.colour(ep + 8) == EMPTY;
        if (!valid) ep = 0;
    }
    // A castling right needs king and rook on their home squares.
    auto stands = [&](int s, int colour, int piece) {
        return squares.colour(s) == colour && squares.piece(s) == piece;
    };
    using namespace sq;
    // Rights are tested against the fixed home squares only: the king on the e-file, the rooks in
    // the corners.
    if (!stands(E1, WHITE, KING) || !stands(H1, WHITE, ROOK)) castling &= ~CASTLE_WK;
    if (!stands(E1, WHITE, KING) || !stands(A1, WHITE, ROOK)) castling &= ~CASTLE_WQ;
    if (!stands(E8, BLACK, KING) || !stands(H8, BLACK, ROOK)) castling &= ~CASTLE_BK;
    if (!stands(E8, BLACK, KING) || !stands(A8, BLACK, ROOK)) castling &= ~CASTLE_BQ;

    castlingRights = castling;
    epSquare = ep;
    fiftyMoveCounter = fifty;
    // The move number sets where the game record starts; a large one is
    // lowered so that a game and its search still fit in the record.
    historyLength = fullmoveMinus1 < MAX_SETUP_HISTORY ? fullmoveMinus1 : MAX_SETUP_HISTORY;
    sideToMove = side;
    startGameRecord();
    whiteCastled = blackCastled = 0;
    irreversibleCount = 0;

    // Keys come from the square array. Both hash tables and the history table are then cleared, so
    // nothing stored for an earlier position is found again.
    hashKey = hash->keyFromScratch(squares);
    hashLock = hash->lockFromScratch(squares);
    pawnKey = pawnHash->keyFromScratch(squares);
    pawnLock = pawnHash->lockFromScratch(squares);
    hash->clear();
    pawnHash->clear();
    clearHistoryTable(historyTable);

    std::ostream& out = getTeeStream();
    out << "Setting up FEN position ... ";
    setupBitboards(squares);
    countMaterial();
    out << "OK." << std::endl;
    return true;
}

bool Board::loadFENFile(const std::string& name) {
    // name is appended to fenDirectory as given, with nothing put between them.
    const std::string path = getConfig().fenDirectory + name;
    std::ostream& out = getTeeStream();
    out << "Opening " << path << " ... ";
    // Read-only: loading a position never needs write access to the file.
    InputFile file;
    if (!file.open(path)) {
        out << "Error!" << std::endl;
        return false;
    }
    std::string line;
    bool tooLong = false;
    // Only the first line is used; tooLong is not checked, so whatever readCappedLine left in line
    // goes to setupFEN.
    readCappedLine(file, line, tooLong);
    if (file.readFailed()) {
        out << "Error!" << std::endl << readErrorMessage(path) << std::endl;
        return false;
    }
    file.close();
    out << "OK." << std::endl;
    return setupFEN(line);
}
