// One console line through the dispatcher, from a fresh game, as the console
// loop hands it over: the text up to the first line end without one trailing
// carriage return, at most 79 characters. Only BadCmdException may leave a command, and the Board stays sound. Commands
// that write files or read whole PGN files are not fed; perft runs only to
// depth 3 and searches stop at their first time check.
//
// A long session (engine_globals.h) runs its lines one after the other from
// one new game, as the console loop would, up to "quit"; after every line the
// Board and the record are checked, and a game move refused for a full record
// must have changed nothing.
#include <cstdint>
#include <string>

#include "base/util.h"
#include "fuzz/engine_globals.h"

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

namespace {

constexpr std::size_t CONSOLE_LINE_LENGTH = 79;

// As the console's LineReader gives it: one trailing "\r" dropped (the length
// limit counts what is left).
std::string consoleLine(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

void oneLine(const std::string& text) {
    const std::string line = consoleLine(text.substr(0, text.find('\n')));
    if (line.size() > CONSOLE_LINE_LENGTH || !fedToDispatcher(line)) return;

    Controller& controller = getController();
    controller.executeCommand("new");
    try {
        controller.executeCommand(line);
    } catch (const BadCmdException&) {
    }
    requireSoundRecord();
}

void session(const std::string& text) {
    Controller& controller = getController();
    controller.executeCommand("new");
    int searches = 0;
    forEachSessionLine(text, [&](const std::string& raw) {
        const std::string line = consoleLine(raw);
        if (playLongGame(line)) {
            requireSoundRecord();
            return true;
        }
        if (line.size() > CONSOLE_LINE_LENGTH || !fedToDispatcher(line)) return true;
        const bool more = withinSearchBudget(searches, [&] {
            const PositionSnapshot before(getBoard());
            try {
                controller.executeCommand(line);
            } catch (const BadCmdException& refused) {
                if (refused.message == RECORD_FULL)
                    require(PositionSnapshot(getBoard()) == before, "a move refused for a full record changes nothing");
            }
        });
        requireSoundRecord();
        // "quit" ends the program.
        return more && (controller.gameState & CNCLD) == 0;
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (isSession(text))
        session(text);
    else
        oneLine(text);
    return 0;
}
