#include "position/board.h"

Board::Board() {
    for (auto& row : historyTable)
        for (auto& v : row) v = 0;
    for (auto& list : plyLists) list.count = 0;
    pieceCounters.reset();
}

Board::~Board() {}

Board& getBoard() {
    static Board board;
    return board;
}
