// The engine's global objects for the console and protocol targets, built in
// the program's start-up order, with searches cut short: a search stops at its
// first time check, as if the next line had arrived.
#pragma once

#include "control/config.h"
#include "control/controller.h"
#include "control/tee_stream.h"
#include "control/xboard.h"
#include "files/pgn_reader.h"
#include "fuzz/fuzz_support.h"
#include "position/board.h"
#include "search/bitbase.h"
#include "search/eval.h"
#include "search/recognizers.h"
#include "search/search.h"

namespace fuzzsupport {

inline bool inputAlwaysWaiting() { return true; }

// Needs "kedb.kpk" in the working directory (the controller ends the program
// without it); a tavi.ini there may switch logging off.
inline void buildEngineGlobals() {
    silenceStandardOutput();
    getKpkDatabase();
    getRecogTable();
    getXBoardInterface();
    getPGNDatabase();
    getEval();
    getController();
    getBoard();
    getTeeStream();
    getTeeStream().setLogging(getConfig().logging);
    getController().search->setInputPoll(&inputAlwaysWaiting);
}

}  // namespace fuzzsupport
