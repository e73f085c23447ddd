// Writes a small opening book from a PGN file, as a seed for the book target:
// real keys make the probes hit. Usage: make_seed_book <pgn> <book> <depth>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "base/util.h"
#include "files/book.h"
#include "position/board.h"

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::cerr << "usage: make_seed_book <pgn> <book> <depth>\n";
        return 2;
    }
    getBoard();
    std::ostringstream out, progress;
    try {
        const CreateBookResult result = createBook(argv[1], argv[2], std::atoi(argv[3]), out, progress);
        return result.written ? 0 : 1;
    } catch (const BadCmdException& e) {
        std::cerr << e.message << "\n";
        return 1;
    }
}
