// One console line through the dispatcher, from a fresh game, as the console
// loop hands it over: at most 79 characters up to the first line end. Only
// BadCmdException may leave a command, and the Board stays sound. Commands
// that write files or read whole PGN files are not fed; perft runs only to
// depth 3 and searches stop at their first time check.
#include <cstdint>
#include <string>

#include "fuzz/engine_globals.h"
#include "position/util.h"

using namespace fuzzsupport;

namespace {

bool fedToDispatcher(const std::string& line) {
    const std::string text = trim(line);
    const std::size_t cut = text.find_first_of(" \t");
    const std::string keyword = text.substr(0, cut);
    static const char* const skipped[] = {"createbook", "create_kedb", "runepd", "testmo",
                                          "PGN",        "PGNscan",     "xboard"};
    for (const char* k : skipped)
        if (keyword == k) return false;
    if (keyword == "perft") {
        // Digits 0-3 standing alone only: deeper trees take too long.
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (!isAsciiDigit(text[i])) continue;
            if (text[i] > '3' || (i + 1 < text.size() && isAsciiDigit(text[i + 1]))) return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    buildEngineGlobals();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string line(reinterpret_cast<const char*>(data), size);
    const std::size_t end = line.find('\n');
    if (end != std::string::npos) line.resize(end);
    if (line.size() > 79 || !fedToDispatcher(line)) return 0;

    Controller& controller = getController();
    controller.executeCommand("new");
    try {
        controller.executeCommand(line);
    } catch (const BadCmdException&) {
    }
    Board& b = getBoard();
    require(b.sideToMove == 0 || b.checkInvariants(), "the Board stays sound");
    require(b.historyLength >= b.setupBase() && b.historyLength <= GAME_RECORD_SIZE - SEARCH_RECORD_RESERVE,
            "no command takes the reserve of the game record");
    return 0;
}
