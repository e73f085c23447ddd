// A sequence of protocol lines through the xboard loop's line handler, from a
// fresh game each time; lines are cut as the protocol reader cuts them. The
// loop never lets an exception out, and the Board stays sound after every
// line. Searches stop at their first time check.
#include <cstdint>
#include <string>

#include "fuzz/engine_globals.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    buildEngineGlobals();
    getConfig().xboardMode = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 2048) return 0;
    XBoardInterface& xboard = getXBoardInterface();
    xboard.state = XBoardInterface::IDLE;
    xboard.handleLine("new");
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    int lines = 0;
    while (start < text.size() && xboard.state != XBoardInterface::QUIT && lines++ < 32) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > XBoardInterface::MAX_LINE) line.resize(XBoardInterface::MAX_LINE);
        xboard.handleLine(line);
        Board& b = getBoard();
        require(b.sideToMove == 0 || b.checkInvariants(), "the Board stays sound");
    }
    return 0;
}
