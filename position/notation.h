// Move text: standard algebraic notation (SAN) in and out, coordinates out.
// Move::toSan and Move::toCoordinates are declared with Move (position/types.h);
// PlyMoveList::collectSanCandidates with the list.
#pragma once

#include <ostream>
#include <string>

#include "position/types.h"

class Board;

constexpr bool isRankDigit(char c) { return c >= '1' && c <= '8'; }
constexpr bool isFileLetter(char c) { return c >= 'a' && c <= 'h'; }
constexpr bool isPieceLetter(char c) {
    return c == 'B' || c == 'K' || c == 'N' || c == 'P' || c == 'Q' || c == 'R';
}
constexpr bool isPromotionLetter(char c) { return c == 'B' || c == 'N' || c == 'Q' || c == 'R'; }

// parseSAN error codes.
constexpr int SAN_FOUND = 0;
constexpr int SAN_SYNTAX_ERROR = 1;
constexpr int SAN_NO_SUCH_MOVE = 2;
constexpr int SAN_AMBIGUOUS = 3;

// The move of ply list 0 (which must hold the current position's moves) that
// the text names, or the null move with error 1, 2 or 3. The position is left
// as it was.
Move parseSAN(std::string san, int& error, Board& board);

// Writes Move::toCoordinates.
std::ostream& operator<<(std::ostream& out, const Move& move);
