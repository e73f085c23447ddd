/*
 * Runs a move-ordering test on a file of FEN lines from the engine's FEN directory. Each position
 * is searched to a fixed depth with extensions switched off, and its nodes, quiescence nodes, beta
 * cutoffs, first-move cutoffs and clock time are added up. Only after the whole file has been read
 * are the averages, the first-move cutoff percentage, nodes per second and total time printed. A
 * bad line or a read error throws code 3 with nothing printed.
 */
#include "files/move_ordering.h"

#include <iomanip>

#include "base/input_file.h"
#include "base/util.h"
#include "position/board.h"

namespace {

// A ratio, or "-" when its divisor is zero (both builds print the same).
void printRatio(std::ostream& out, double numerator, double denominator, double factor = 1.0) {
    if (denominator == 0)
        out << "-";
    else
        out << numerator / denominator * factor;
}

}  // namespace

void runMoveOrderingTest(const std::string& arguments, MoveOrderingEngine& engine, std::ostream& out) {
    const std::string text = trim(arguments);
    std::size_t cut = text.find_first_of(" \t");
    // With no blank the whole text is the name and the depth text is empty; "wac.fen 6" gives
    // wac.fen at depth 6.
    const std::string name = text.substr(0, cut);
    const std::string path = engine.fenDirectory + name;
    const std::string depthText = cut == std::string::npos ? std::string() : trim(text.substr(cut));
    const std::int32_t depth = parseInt32(depthText);
    if (depth < 1) throw BadCmdException("Illegal value for depth.", 2);
    InputFile in;
    if (!in.open(path)) throw BadCmdException("Couldn't open file.", 3);
    // The searches' lines go to the engine's log: never read them back.
    if (in.isFile(engine.logDescriptor)) in.readWhole();

    std::int64_t lineNumber = 0, positions = 0, timeSum = 0;
    double nodes = 0, quiescenceNodes = 0, betaCutoffs = 0, firstMoveCutoffs = 0;
    std::string line;
    bool tooLong = false;
    while (readCappedLine(in, line, tooLong)) {
        ++lineNumber;
        if (line.empty()) continue;
        // The count is taken before setup, but a position that fails to set up throws, so any
        // printed count equals the positions searched.
        ++positions;
        std::string fen = line;
        if (tooLong || !engine.board->setupFEN(fen))
            throw BadCmdException("Illegal FEN position in " + path + ", line " + std::to_string(lineNumber), 3);
        // Extensions are off only during each search and are switched back on after it, also when
        // the search throws.
        engine.setExtensions(false);
        const std::int64_t start = engine.clock();
        MoveOrderingSearchResult result;
        try {
            result = engine.search(depth);
        } catch (...) {
            engine.setExtensions(true);
            throw;
        }
        // Clock readings are in milliseconds: the total is shown divided by 1000 and NPS is
        // multiplied by 1000, so 3000000 nodes in 1500 ms give 2000000 N/sec.
        timeSum += engine.clock() - start;
        engine.setExtensions(true);
        nodes += result.nodes;
        quiescenceNodes += result.quiescenceNodes;
        betaCutoffs += result.betaCutoffs;
        firstMoveCutoffs += result.firstMoveCutoffs;
    }
    // Like a line that is no position: the positions before are not reported.
    if (in.readFailed()) throw BadCmdException(readErrorMessage(path), 3);

    out << std::endl << std::string(78, '-') << std::endl << "RESULTS:" << std::endl << std::endl;
    out << std::fixed << std::setprecision(1);
    out << "FEN filename                   = " << path << std::endl;
    out << "Searched with depth            = " << depth << std::endl;
    out << "#Positions                     = " << positions << std::endl;
    out << "Average Nodes (w/o quiescence) = ";
    printRatio(out, nodes, double(positions));
    out << std::endl << "Average Nodes (quiescence)     = ";
    printRatio(out, quiescenceNodes, double(positions));
    out << std::endl << std::setprecision(2) << "Beta cutoffs on first move     = ";
    // For example, 450 first-move cutoffs among 500 beta cutoffs give 90.00%, and no cutoffs at
    // all give "-".
    printRatio(out, firstMoveCutoffs, betaCutoffs, 100.0);
    out << "%" << std::endl << "NPS                            = ";
    printRatio(out, nodes + quiescenceNodes, double(timeSum), 1000.0);
    out << " N/sec" << std::endl;
    out << "Total time used                = " << double(timeSum) / 1000.0 << " sec" << std::endl;
    out << std::string(78, '-') << std::endl << std::endl;
}
