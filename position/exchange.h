// Static exchange evaluation: Board::staticExchange and
// Board::exchangeReaches, declared with the Board, are defined in
// exchange.cpp. Here is what a capture can win at most, the bound by which
// the move picker passes a capture over before it works the exchange out.
#pragma once

#include "position/types.h"

// What the move itself wins: its victim, and a promotion's rise in value.
// No exchange on the to-square ends higher for the mover.
inline int exchangeGain(const Move& move) {
    int gain = pieceValue[move.capturedPiece()];
    if (move.isPromotion()) gain += pieceValue[move.promotionPiece()] - pieceValue[PAWN];
    return gain;
}
