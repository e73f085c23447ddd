// Small helpers shared by the Board, generation and FEN tests.
#pragma once

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "position/board.h"
#include "position/types.h"

// Redirects std::cout (and so the console stream) into a string while alive.
class CaptureConsole {
public:
    CaptureConsole() : saved(std::cout.rdbuf(buffer.rdbuf())) {}
    ~CaptureConsole() { std::cout.rdbuf(saved); }
    std::string text() const { return buffer.str(); }

private:
    std::ostringstream buffer;
    std::streambuf* saved;
};

// Sets the global Board up from FEN without console noise.
inline bool setupPosition(const std::string& fen) {
    CaptureConsole quiet;
    std::string text = fen;
    return getBoard().setupFEN(text);
}

inline Board& startPosition() {
    CaptureConsole quiet;
    getBoard().newGame();
    return getBoard();
}

inline std::vector<Move> listMoves(const Board& board, int ply) {
    const PlyMoveList& list = board.plyLists[ply];
    return std::vector<Move>(list.moves, list.moves + list.count);
}

inline std::vector<Move> generatedMoves(int ply = 0) {
    Board& board = getBoard();
    board.generateMoves(ply, true);
    return listMoves(board, ply);
}

// Square from its name, "e4" -> 36.
inline int squareOf(const char* name) { return (name[0] - 'a') + 8 * ('8' - name[1]); }

inline std::string joinCoordinates(const std::vector<Move>& moves) {
    std::string text;
    for (const Move& m : moves) {
        if (!text.empty()) text += ' ';
        text += m.toCoordinates();
    }
    return text;
}
