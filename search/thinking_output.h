// Where the search's progress text goes. The lines themselves are written by
// Search::printSearchInfo and Search::printStatistics.
#pragma once

#include <ostream>

// A null stream means that text is not written at all.
struct ThinkingStreams {
    std::ostream* consoleForm = nullptr;   // console-form lines, statistics, score line
    std::ostream* protocolForm = nullptr;  // protocol-form lines
    std::ostream* ponderNotes = nullptr;   // "Pondering on ..." notes (log file only)
};

// At the console everything human-readable goes through the tee stream; in
// protocol mode standard output carries only the protocol form (while posting)
// and the readable form goes to the log alone, while logging.
ThinkingStreams routeThinkingOutput(bool xboardMode, bool logging, bool noPost, std::ostream& tee,
                                    std::ostream& logFile, std::ostream& standardOutput);

// A ratio for the statistics: 0 when the denominator is 0, so that no build
// prints an infinity or not-a-number.
double safeRatio(double numerator, double denominator);
