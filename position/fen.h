// Reading positions in Forsyth-Edwards notation.
#pragma once

#include <string>

#include "position/types.h"

// Parses the FEN grammar into a square array and five numbers: en-passant
// square (0 for none), halfmove clock, castling bits, fullmove number minus 1
// (not below 0) and side to move (WHITE or BLACK). The text is replaced by its
// trimmed form. On failure the outputs are partly written and must not be used.
bool parseFEN(std::string& fen, SquareArray& squares, int& epSquare, int& halfmoveClock,
              int& castling, int& fullmoveMinus1, int& side);
