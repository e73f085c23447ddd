/*
 * Reads EPD lines into a Board position, an id, a kind and a move list, and runs a whole suite of
 * them. runEpdSuite parses its arguments and opens every file through EpdReports. It then sets the
 * engine's fixed time per move and goes through the suite line by line. Each readable line that
 * passes the id filter is set up on the Board by parseEPDLine, searched by the engine, and judged
 * by whether the engine's move is in the am or bm list. Unsolved lines go to the loser report, and
 * on a recorded run each solve time goes to the per-run file; the totals feed the printed
 * statistic and, last, one line appended to the results file. The file also formats UTC time
 * stamps and dates from a time_t.
 */
#include "files/epd.h"

#include <cstdio>
#include <iomanip>

#include "base/input_file.h"
#include "base/util.h"
#include "files/epd_reports.h"
#include "position/board.h"
#include "position/notation.h"

namespace {

// The text is taken by value, so `rest` may be the very string passed in, as in firstWord(rest,
// rest). Without a blank or tab the whole text is the word and rest is emptied; for "wac.epd  5"
// the word is "wac.epd" and rest is "5".
std::string firstWord(std::string text, std::string& rest) {
    std::size_t cut = text.find_first_of(" \t");
    if (cut == std::string::npos) {
        rest.clear();
        return text;
    }
    rest = trim(text.substr(cut));
    return text.substr(0, cut);
}

// Drops everything up to the last slash or backslash: "suites/wac.epd" gives "wac.epd", and a name
// with neither comes back unchanged.
std::string baseNameOf(const std::string& name) {
    std::size_t cut = name.find_last_of("/\\");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

// The identifier behind `id "` for the filter, or false when there is none.
bool identifierForFilter(const std::string& line, std::string& id) {
    std::size_t at = line.find("id \"");
    if (at == std::string::npos) return false;
    // Skips the four characters of `id "`; with no closing quote the id runs to the end of the
    // line. For `bm Qg6; id "WAC.001";` the id is WAC.001 without quotes, unlike the id
    // parseEPDLine returns.
    std::size_t begin = at + 4;
    std::size_t end = line.find('"', begin);
    id = line.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    return true;
}

// Two decimals as %.2f gives them, whatever state a stream is in: 12.5 gives "12.50".
std::string fixed2(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

}  // namespace

bool parseEPDLine(const std::string& line, std::string& id, int& kind, std::vector<Move>& moves,
                  Board& board) {
    // The outputs are reset first; a false return may still leave the id, kind or moves read
    // before the failure.
    id.clear();
    kind = EPD_KIND_NONE;
    moves.clear();
    // The position is everything before the fourth blank; the first blank is
    // looked for from the second character on.
    std::size_t blank = line.size() > 1 ? line.find(' ', 1) : std::string::npos;
    // Three more blanks after the first make the fourth, which ends the en passant field; a line
    // with fewer than four blanks has no position and is refused.
    for (int i = 1; i < 4 && blank != std::string::npos; ++i) blank = line.find(' ', blank + 1);
    if (blank == std::string::npos) return false;
    // EPD carries no clocks, so a halfmove clock of 0 and move number 1 complete the FEN text that
    // setupFEN gets.
    std::string fen = line.substr(0, blank) + " 0 1";
    if (!board.setupFEN(fen)) return false;
    // Ply list 0 is built for the new position before any move text below is matched against the
    // Board.
    board.generateMoves(0, true);

    std::string rest = line.substr(blank + 1);
    std::vector<std::string> moveTexts;
    // Each pass takes one "opcode operand;" off the front. When no blank or no semicolon is left,
    // whatever remains is ignored, so a last operation such as "x;" with no blank is not read.
    for (;;) {
        rest = trim(rest);
        std::size_t opEnd = rest.find(' ');
        std::size_t semicolon = rest.find(';');
        if (opEnd == std::string::npos || semicolon == std::string::npos) break;
        std::string opcode, operand;
        if (semicolon < opEnd) {
            // "op;" before any blank: an opcode without operand.
            opcode = rest.substr(0, semicolon);
        } else {
            opcode = rest.substr(0, opEnd);
            // The operand is everything between the first blank and the semicolon, quotes
            // included: `id "WAC.001";` gives the id `"WAC.001"` with its quotes.
            operand = rest.substr(opEnd + 1, semicolon - opEnd - 1);
        }
        // Two characters are skipped, the semicolon and the one after it; a semicolon at the very
        // end leaves nothing.
        rest = semicolon + 2 <= rest.size() ? rest.substr(semicolon + 2) : std::string();
        if (opcode == "id") {
            id = operand;
        } else if (opcode == "am" || opcode == "bm") {
            // Only one am or bm is allowed per line; a second one, even of the other kind, makes
            // the line unreadable.
            if (kind != EPD_KIND_NONE) return false;
            kind = opcode == "am" ? EPD_KIND_AVOID : EPD_KIND_BEST;
            moveTexts.clear();
            std::size_t start = 0;
            // Splits on single blanks, so "Qd1+ Qg4" gives two texts; an empty operand gives none,
            // which the runner reports as a line without moves.
            while (!operand.empty()) {
                std::size_t cut = operand.find(' ', start);
                moveTexts.push_back(operand.substr(start, cut == std::string::npos ? cut : cut - start));
                if (cut == std::string::npos) break;
                start = cut + 1;
            }
        }
    }
    // Moves are read only after every operation, all against the position set up above; one text
    // that parseSAN does not find fails the whole line.
    for (const std::string& text : moveTexts) {
        int error = 0;
        Move m = parseSAN(text, error, board);
        if (error != SAN_FOUND) return false;
        moves.push_back(m);
    }
    return true;
}

// UTC through POSIX gmtime_r; tm_mon counts from 0 and tm_year from 1900, hence the +1 and +1900.
// Five two-digit fields and a four-digit year make 14 characters, well inside the buffer.
std::string formatTimeStamp(std::time_t when) {
    std::tm t{};
    gmtime_r(&when, &t);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02i%02i%02i%02i%02i%04i", t.tm_hour, t.tm_min, t.tm_sec,
                  t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
    return buffer;
}

// The same UTC conversion as formatTimeStamp, laid out as day/month/year in 10 characters.
std::string formatDateString(std::time_t when) {
    std::tm t{};
    gmtime_r(&when, &t);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02i/%02i/%04i", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
    return buffer;
}

// These two read the system clock directly, while runEpdSuite reads the time through the engine's
// clock.
std::string currentTimeStamp() { return formatTimeStamp(std::time(nullptr)); }
std::string currentDateString() { return formatDateString(std::time(nullptr)); }

namespace {

// runepd [+] <file> <seconds> [<filter>]
struct SuiteArguments {
    bool recorded = false;
    std::string suiteName;
    std::int64_t seconds = 0;
    std::string filter = "*";
};

// A first word "+" marks a recorded run; the next word is the suite name, the one after it the
// time, and anything left (trimmed) the filter. "+ wac.epd 5 WAC.00" gives a recorded run of
// wac.epd at 5 s per position, filtered to ids containing WAC.00. Without a filter it stays "*".
SuiteArguments parseSuiteArguments(const std::string& arguments) {
    SuiteArguments parsed;
    std::string rest;
    std::string word = firstWord(trim(arguments), rest);
    if (word == "+") {
        parsed.recorded = true;
        word = firstWord(rest, rest);
    }
    parsed.suiteName = word;
    std::string timeText = rest;
    std::size_t cut = rest.find_first_of(" \t");
    if (cut != std::string::npos) {
        timeText = rest.substr(0, cut);
        parsed.filter = trim(rest.substr(cut));
    }
    parsed.seconds = parseInt64(timeText);
    if (parsed.seconds < 1) throw BadCmdException("Illegal value for time.", 2);
    // The cap INT32_MAX / 1000 = 2147483 s keeps the time in milliseconds, at most 2147483000,
    // within 32 bits.
    if (parsed.seconds > INT32_MAX / 1000) throw BadCmdException("Illegal value for time.", 2);
    return parsed;
}

// What the run adds up over the positions it searched.
struct SuiteTotals {
    std::int64_t searched = 0, solved = 0, depthSum = 0, totalSolveTime = 0, mateScores = 0;
    double nodeSum = 0, betaSum = 0, firstMoveSum = 0;

    // depthSum grows only for unsolved positions, so the average is taken over those. It is 0 when
    // every searched position was solved or none was searched, which the callers show as "-" or an
    // empty field.
    double averageDepth() const {
        const std::int64_t unsolved = searched - solved;
        return unsolved >= 1 ? double(depthSum) / double(unsolved) : 0.0;
    }
};

// The run's line of results.unl. Fields whose divisor is zero stay empty, as
// the depth field already does.
std::string resultsLine(const std::string& baseName, const SuiteArguments& arguments, const SuiteTotals& totals,
                        const EpdEngine& engine, const std::string& runFileName) {
    const double averageDepth = totals.averageDepth();
    // Fields split by '|': base name, an empty field, two fixed fields naming the engine, the hash
    // size in whole MiB (integer division, so 1.5 MiB gives 1), an empty field, the date by the
    // engine's clock, searched, solved, seconds per move, average unsolved depth, average nodes,
    // solve time in seconds, mate scores, the first-move cutoff percentage, and the run file. For
    // example, 900 first-move cutoffs out of 1000 give "90.00".
    return baseName + "||tavi|0.19 QV|" + std::to_string(engine.hashSizeBytes / 1048576) + "||" +
           formatDateString(engine.clock()) + "|" + std::to_string(totals.searched) + "|" +
           std::to_string(totals.solved) + "|" + std::to_string(arguments.seconds) + "|" +
           (averageDepth > 0 ? fixed2(averageDepth) : "") + "|" +
           (totals.searched > 0 ? fixed2(totals.nodeSum / double(totals.searched)) : "") + "|" +
           fixed2(double(totals.totalSolveTime) / 1000.0) + "|" + std::to_string(totals.mateScores) + "|" +
           (totals.betaSum > 0 ? fixed2(totals.firstMoveSum * 100.0 / totals.betaSum) : "") + "|" + runFileName +
           "\n";
}

// The statistic after the last position; the stream keeps two decimals.
void printStatistic(std::ostream& out, const std::string& suitePath, const SuiteTotals& totals) {
    // std::fixed and two decimals are set on the stream here and stay set after return. The time
    // is shown in seconds, so 12340 ms prints as 12.34.
    const double averageDepth = totals.averageDepth();
    out << std::endl << std::endl << "STATISTIC FOR " << suitePath << std::endl << std::endl;
    out << "SCORE                        = " << totals.solved << "/" << totals.searched << std::endl;
    out << std::fixed << std::setprecision(2);
    out << "AVER. DEPTH IN UNSOLVED POS. = ";
    if (averageDepth > 0)
        out << averageDepth;
    else
        out << "-";
    out << std::endl;
    out << "TIME                         = " << double(totals.totalSolveTime) / 1000.0 << std::endl;
    out << std::endl;
}

}  // namespace

void runEpdSuite(const std::string& argumentText, EpdEngine& engine, std::ostream& out) {
    // The arguments are checked before any file is opened or the clock is changed.
    const SuiteArguments arguments = parseSuiteArguments(argumentText);
    const std::string suitePath = engine.epdDirectory + arguments.suiteName;
    const std::string baseName = baseNameOf(arguments.suiteName);

    // Every file is opened before anything changes, so a refusal leaves the
    // clock and the old reports as they were.
    EpdReports reports(suitePath, arguments.recorded ? baseName + formatTimeStamp(engine.clock()) : std::string(),
                       engine.logDescriptor);

    // Seconds become milliseconds; the cap in parseSuiteArguments keeps this value under 2^31.
    const std::int64_t moveTime = arguments.seconds * 1000;
    engine.setFixedMoveTime(moveTime);

    SuiteTotals totals;
    // Every line read is counted, blank and filtered ones too, so the line numbers in messages
    // match the file.
    std::int64_t lineNumber = 0;
    const std::string separator(69, '-');
    std::string line;
    bool tooLong = false;
    while (readCappedLine(reports.suite(), line, tooLong)) {
        ++lineNumber;
        if (line.empty()) continue;
        // Only a line whose id lacks the filter text is skipped: "WAC.00" keeps WAC.001 to
        // WAC.009, and a line without an id always passes.
        if (arguments.filter != "*") {
            std::string id;
            if (identifierForFilter(line, id) && id.find(arguments.filter) == std::string::npos) continue;
        }
        std::string id;
        int kind = EPD_KIND_NONE;
        std::vector<Move> moves;
        // A line cut short by the reading cap is reported like one that does not parse.
        // parseEPDLine also leaves the engine's Board on the position the search then uses.
        if (tooLong || !parseEPDLine(line, id, kind, moves, *engine.board)) {
            out << "ERROR IN " << suitePath << std::endl;
            out << "COULDN'T PARSE LINE " << lineNumber << std::endl;
            out << separator << std::endl;
            continue;
        }
        // A readable line with no am or bm, or with an empty move list, is skipped without a
        // search and is not counted.
        if (kind == EPD_KIND_NONE || moves.empty()) {
            out << "WARNING" << std::endl;
            out << (kind == EPD_KIND_NONE ? "DID NOT FIND AM OR BM IN LINE " : "NO MOVES IN LINE ")
                << lineNumber << "   SKIPPING" << std::endl;
            continue;
        }
        out << std::endl << "    ***** POSITION: " << id << " *****" << std::endl << std::endl;
        out << "EPD: " << line << std::endl << std::endl;

        EpdSearchResult result = engine.search(moveTime, moves, kind == EPD_KIND_BEST);
        // Nodes and cutoffs add up over every searched position, solved or not. A solve time of -1
        // (unsolved) stays out of the total, and a score above 9500 counts as a mate score.
        totals.nodeSum += result.nodes;
        totals.betaSum += result.betaCutoffs;
        totals.firstMoveSum += result.firstMoveCutoffs;
        if (result.solveTime != -1) totals.totalSolveTime += result.solveTime;
        if (result.score > 9500) ++totals.mateScores;

        ++totals.searched;
        out << std::endl << "TEST SUITE NO." << totals.searched << "   ID = " << id << std::endl << std::endl;
        out << "TYPE        = " << (kind == EPD_KIND_AVOID ? "avoid move" : "best move") << std::endl;
        out << "MOVELIST    = ";
        for (const Move& m : moves) out << m.toCoordinates() << " ";
        out << std::endl;
        out << "ENGINE MOVE = " << result.move.toCoordinates() << std::endl;
        // A best-move position is solved when the engine's move is in the list; an avoid-move
        // position is solved when it is not.
        const bool listed = containsMove(result.move, moves);
        const bool isSolved = kind == EPD_KIND_BEST ? listed : !listed;
        // The reports first: once the status shows, they hold this position.
        if (isSolved) {
            if (reports.recorded()) reports.writeSolveTime(result.solveTime);
            ++totals.solved;
        } else {
            reports.writeLoser(line);
            if (reports.recorded()) reports.writeSolveTime(-1);
            // Only unsolved positions add their depth, which averageDepth divides by the unsolved
            // count.
            totals.depthSum += result.depth;
        }
        out << "STATUS      = " << (isSolved ? "SUCCESS :)" : "NO SUCCESS :(") << std::endl;
        out << separator << std::endl;
    }
    // A suite that could not be read to its end gives no record of the run:
    // its score would stand beside those of whole suites. The positions it
    // searched are reported as usual, losers included.
    const bool wholeSuiteRead = !reports.suite().readFailed();
    // dropRecord comes before close: from here recorded() is false, so close leaves out the
    // per-run file and the function throws before any results line.
    if (!wholeSuiteRead) reports.dropRecord();
    const EpdReports::Written written = reports.close();

    printStatistic(out, suitePath, totals);
    if (written.losers)
        out << "Loser-positions written to '" << EpdReports::LOSER_FILE << "'." << std::endl;
    else
        out << "Error - Couldn't write '" << EpdReports::LOSER_FILE << "'." << std::endl;
    if (!written.runFile) out << "Error - Couldn't write '" << reports.runFile() << "'." << std::endl;
    // The exception comes only after the statistic and the file messages, so the positions already
    // searched are still shown.
    if (!wholeSuiteRead) throw BadCmdException(readErrorMessage(suitePath), 3);
    if (!reports.recorded()) return;

    if (reports.appendResult(resultsLine(baseName, arguments, totals, engine, reports.runFile())))
        out << "Result appended to '" << EpdReports::RESULTS_FILE << "'." << std::endl;
    else
        out << "Error - Couldn't append result to '" << EpdReports::RESULTS_FILE << "'." << std::endl;
}
