// A sequence of protocol lines through the xboard loop's line handler, from a
// fresh game each time; lines are cut as the protocol reader cuts them. The
// loop never lets an exception out, and the Board stays sound after every
// line. Searches stop at their first time check.
//
// A long session (engine_globals.h) runs up to hundreds of lines, with "@n"
// to play a long game at once; after every line the Board and the record are
// checked, and the protocol state is one of its values.
#include <cstdint>
#include <string>

#include "fuzz/engine_globals.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    buildEngineGlobals();
    getConfig().xboardMode = 1;
    return 0;
}

namespace {

// As readProtocolLine gives it: one trailing "\r" dropped, then cut to the
// longest line kept.
std::string protocolLine(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > XBoardInterface::MAX_LINE) line.resize(XBoardInterface::MAX_LINE);
    return line;
}

void requireKnownState(const XBoardInterface& xboard) {
    const std::int32_t s = xboard.state;
    require(s == XBoardInterface::WAITING || s == XBoardInterface::PLAYING || s == XBoardInterface::IDLE ||
                s == XBoardInterface::ANALYZING || s == XBoardInterface::NEW_GAME || s == XBoardInterface::QUIT,
            "the protocol state is one of its values");
    require(xboard.engineSide == WHITE || xboard.engineSide == BLACK, "the engine plays white or black");
}

void shortSequence(const std::string& text) {
    if (text.size() > 2048) return;
    XBoardInterface& xboard = getXBoardInterface();
    forEachLine(text, 0, 32, [&](const std::string& line) {
        xboard.handleLine(protocolLine(line));
        requireSoundRecord();
        return xboard.state != XBoardInterface::QUIT;
    });
}

void session(const std::string& text) {
    XBoardInterface& xboard = getXBoardInterface();
    int searches = 0;
    forEachSessionLine(text, [&](const std::string& raw) {
        const std::string line = protocolLine(raw);
        const bool more = withinSearchBudget(searches, [&] {
            if (!playLongGame(line)) xboard.handleLine(line);
        });
        requireSoundRecord();
        requireKnownState(xboard);
        return more && xboard.state != XBoardInterface::QUIT;
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    XBoardInterface& xboard = getXBoardInterface();
    xboard.state = XBoardInterface::IDLE;
    xboard.handleLine("new");
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (isSession(text))
        session(text);
    else
        shortSequence(text);
    return 0;
}
