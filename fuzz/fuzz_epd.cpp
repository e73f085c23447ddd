// One EPD line of random bytes: a refused line may leave a partial set-up
// behind, but whatever the reader accepts is a sound position whose moves
// belong to it.
#include <cstdint>
#include <string>
#include <vector>

#include "files/epd.h"
#include "fuzz/fuzz_support.h"
#include "position/board.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silenceStandardOutput();
    getBoard();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    Board& b = getBoard();
    setupStart(b);
    const std::string line(reinterpret_cast<const char*>(data), size);
    std::string id;
    int kind = EPD_KIND_NONE;
    std::vector<Move> moves;
    const bool ok = parseEPDLine(line, id, kind, moves, b);
    require(b.checkInvariants(), "the Board stays sound");
    if (!ok) return 0;
    require(kind >= EPD_KIND_NONE && kind <= EPD_KIND_BEST, "kind in range");
    Move legal[MAX_MOVES];
    const int n = legalMoves(b, 0, legal);
    for (const Move& m : moves) {
        bool found = false;
        for (int i = 0; i < n && !found; ++i) found = legal[i].sameWord(m);
        // parseSAN may hand back a pseudo-legal move; it must at least be one
        // the position generates.
        if (!found) {
            b.generateMoves(0, true);
            for (int i = 0; i < b.plyLists[0].count && !found; ++i) found = b.plyLists[0].moves[i].sameWord(m);
        }
        require(found, "an operation's move belongs to the position");
    }
    return 0;
}
