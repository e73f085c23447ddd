#include "files/epd.h"

#include "files/report_file.h"
#include "files/text_lines.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <system_error>

#include "position/board.h"
#include "position/notation.h"
#include "position/util.h"

namespace {

const char* const LOSER_FILE = "loser.epd";
const char* const RESULTS_FILE = "results.unl";

std::string firstWord(std::string text, std::string& rest) {
    std::size_t cut = text.find_first_of(" \t");
    if (cut == std::string::npos) {
        rest.clear();
        return text;
    }
    rest = trim(text.substr(cut));
    return text.substr(0, cut);
}

std::string baseNameOf(const std::string& name) {
    std::size_t cut = name.find_last_of("/\\");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

// The identifier behind `id "` for the filter, or false when there is none.
bool identifierForFilter(const std::string& line, std::string& id) {
    std::size_t at = line.find("id \"");
    if (at == std::string::npos) return false;
    std::size_t begin = at + 4;
    std::size_t end = line.find('"', begin);
    id = line.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    return true;
}

std::string fixed2(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

}  // namespace

bool parseEPDLine(const std::string& line, std::string& id, int& kind, std::vector<Move>& moves,
                  Board& board) {
    id.clear();
    kind = EPD_KIND_NONE;
    moves.clear();
    // The position is everything before the fourth blank; the first blank is
    // looked for from the second character on.
    std::size_t blank = line.size() > 1 ? line.find(' ', 1) : std::string::npos;
    for (int i = 1; i < 4 && blank != std::string::npos; ++i) blank = line.find(' ', blank + 1);
    if (blank == std::string::npos) return false;
    std::string fen = line.substr(0, blank) + " 0 1";
    if (!board.setupFEN(fen)) return false;
    board.generateMoves(0, true);

    std::string rest = line.substr(blank + 1);
    std::vector<std::string> moveTexts;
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
            operand = rest.substr(opEnd + 1, semicolon - opEnd - 1);
        }
        rest = semicolon + 2 <= rest.size() ? rest.substr(semicolon + 2) : std::string();
        if (opcode == "id") {
            id = operand;
        } else if (opcode == "am" || opcode == "bm") {
            if (kind != EPD_KIND_NONE) return false;
            kind = opcode == "am" ? EPD_KIND_AVOID : EPD_KIND_BEST;
            moveTexts.clear();
            std::size_t start = 0;
            while (!operand.empty()) {
                std::size_t cut = operand.find(' ', start);
                moveTexts.push_back(operand.substr(start, cut == std::string::npos ? cut : cut - start));
                if (cut == std::string::npos) break;
                start = cut + 1;
            }
        }
    }
    for (const std::string& text : moveTexts) {
        int error = 0;
        Move m = parseSAN(text, error, board);
        if (error != SAN_FOUND) return false;
        moves.push_back(m);
    }
    return true;
}

std::string formatTimeStamp(std::time_t when) {
    std::tm t{};
    gmtime_r(&when, &t);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02i%02i%02i%02i%02i%04i", t.tm_hour, t.tm_min, t.tm_sec,
                  t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
    return buffer;
}

std::string formatDateString(std::time_t when) {
    std::tm t{};
    gmtime_r(&when, &t);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02i/%02i/%04i", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
    return buffer;
}

std::string currentTimeStamp() { return formatTimeStamp(std::time(nullptr)); }
std::string currentDateString() { return formatDateString(std::time(nullptr)); }

void runEpdSuite(const std::string& arguments, EpdEngine& engine, std::ostream& out) {
    std::string rest;
    std::string word = firstWord(trim(arguments), rest);
    bool recorded = false;
    if (word == "+") {
        recorded = true;
        word = firstWord(rest, rest);
    }
    const std::string suiteName = word;
    const std::string suitePath = engine.epdDirectory + suiteName;
    const std::string baseName = baseNameOf(suiteName);
    std::string timeText = rest, filter = "*";
    std::size_t cut = rest.find_first_of(" \t");
    if (cut != std::string::npos) {
        timeText = rest.substr(0, cut);
        filter = trim(rest.substr(cut));
    }
    const std::int64_t seconds = parseInt64(timeText);
    if (seconds < 1) throw BadCmdException("Illegal value for time.", 2);
    if (seconds > INT32_MAX / 1000) throw BadCmdException("Illegal value for time.", 2);

    // Every file is opened before anything changes, so a refusal leaves the
    // clock and the old reports as they were.
    std::ifstream suite;
    if (isRegularFile(suitePath)) suite.open(suitePath, std::ios::in | std::ios::binary);
    if (!suite.is_open() || !suite) throw BadCmdException("Couldn't open file.", 3);
    std::string runFileName;
    ReportFile runFile, losers, results;
    const auto refuse = [&](const std::string& name) {
        runFile.removeIfCreated();
        losers.removeIfCreated();
        throw BadCmdException("Couldn't write '" + name + "'.", 3);
    };
    if (recorded) {
        runFileName = baseName + formatTimeStamp(engine.clock());
        if (!runFile.open(runFileName, ReportFile::Mode::REWRITE)) refuse(runFileName);
    }
    if (!losers.open(LOSER_FILE, ReportFile::Mode::REWRITE)) refuse(LOSER_FILE);
    if (recorded && !results.open(RESULTS_FILE, ReportFile::Mode::APPEND)) refuse(RESULTS_FILE);
    // A suite that is one of the reports about to be emptied (a rerun of the
    // losers) is read whole first.
    std::istringstream wholeSuite;
    std::istream* suiteLines = &suite;
    std::error_code ec;
    if (std::filesystem::equivalent(suitePath, losers.target(), ec) ||
        (recorded && std::filesystem::equivalent(suitePath, runFile.target(), ec))) {
        std::ostringstream text;
        text << suite.rdbuf();
        wholeSuite.str(text.str());
        suiteLines = &wholeSuite;
    }
    losers.empty();
    if (recorded) runFile.empty();

    const std::int64_t moveTime = seconds * 1000;
    engine.setFixedMoveTime(moveTime);

    std::int64_t lineNumber = 0, searched = 0, solved = 0, depthSum = 0, totalSolveTime = 0;
    std::int64_t mateScores = 0;
    double nodeSum = 0, betaSum = 0, firstMoveSum = 0;
    const std::string separator(69, '-');
    std::string line;
    bool tooLong = false;
    while (readCappedLine(*suiteLines, line, tooLong)) {
        ++lineNumber;
        if (line.empty()) continue;
        if (filter != "*") {
            std::string id;
            if (identifierForFilter(line, id) && id.find(filter) == std::string::npos) continue;
        }
        std::string id;
        int kind = EPD_KIND_NONE;
        std::vector<Move> moves;
        if (tooLong || !parseEPDLine(line, id, kind, moves, *engine.board)) {
            out << "ERROR IN " << suitePath << std::endl;
            out << "COULDN'T PARSE LINE " << lineNumber << std::endl;
            out << separator << std::endl;
            continue;
        }
        if (kind == EPD_KIND_NONE || moves.empty()) {
            out << "WARNING" << std::endl;
            out << (kind == EPD_KIND_NONE ? "DID NOT FIND AM OR BM IN LINE " : "NO MOVES IN LINE ")
                << lineNumber << "   SKIPPING" << std::endl;
            continue;
        }
        out << std::endl << "    ***** POSITION: " << id << " *****" << std::endl << std::endl;
        out << "EPD: " << line << std::endl << std::endl;

        EpdSearchResult result = engine.search(moveTime, moves, kind == EPD_KIND_BEST);
        nodeSum += result.nodes;
        betaSum += result.betaCutoffs;
        firstMoveSum += result.firstMoveCutoffs;
        if (result.solveTime != -1) totalSolveTime += result.solveTime;
        if (result.score > 9500) ++mateScores;

        ++searched;
        out << std::endl << "TEST SUITE NO." << searched << "   ID = " << id << std::endl << std::endl;
        out << "TYPE        = " << (kind == EPD_KIND_AVOID ? "avoid move" : "best move") << std::endl;
        out << "MOVELIST    = ";
        for (const Move& m : moves) out << m.toCoordinates() << " ";
        out << std::endl;
        out << "ENGINE MOVE = " << result.move.toCoordinates() << std::endl;
        const bool listed = containsMove(result.move, moves);
        const bool isSolved = kind == EPD_KIND_BEST ? listed : !listed;
        // The reports first: once the status shows, they hold this position.
        if (isSolved) {
            if (recorded) runFile.write(std::to_string(result.solveTime) + "\n");
            ++solved;
        } else {
            losers.write(line + "\n");
            if (recorded) runFile.write("-1\n");
            depthSum += result.depth;
        }
        out << "STATUS      = " << (isSolved ? "SUCCESS :)" : "NO SUCCESS :(") << std::endl;
        out << separator << std::endl;
    }
    suite.close();
    const bool losersWritten = losers.close();
    const bool runFileWritten = !recorded || runFile.close();

    const std::int64_t unsolved = searched - solved;
    const double averageDepth = unsolved >= 1 ? double(depthSum) / double(unsolved) : 0.0;
    out << std::endl << std::endl << "STATISTIC FOR " << suitePath << std::endl << std::endl;
    out << "SCORE                        = " << solved << "/" << searched << std::endl;
    out << std::fixed << std::setprecision(2);
    out << "AVER. DEPTH IN UNSOLVED POS. = ";
    if (averageDepth > 0)
        out << averageDepth;
    else
        out << "-";
    out << std::endl;
    out << "TIME                         = " << double(totalSolveTime) / 1000.0 << std::endl;
    out << std::endl;
    if (losersWritten)
        out << "Loser-positions written to '" << LOSER_FILE << "'." << std::endl;
    else
        out << "Error - Couldn't write '" << LOSER_FILE << "'." << std::endl;
    if (!runFileWritten) out << "Error - Couldn't write '" << runFileName << "'." << std::endl;
    if (!recorded) return;

    // Fields whose divisor is zero stay empty, as the depth field already does.
    std::string record = baseName + "||tavi|0.19 QV|" +
                         std::to_string(engine.hashSizeBytes / 1048576) + "||" + formatDateString(engine.clock()) +
                         "|" + std::to_string(searched) + "|" + std::to_string(solved) + "|" +
                         std::to_string(seconds) + "|" + (averageDepth > 0 ? fixed2(averageDepth) : "") + "|" +
                         (searched > 0 ? fixed2(nodeSum / double(searched)) : "") + "|" +
                         fixed2(double(totalSolveTime) / 1000.0) + "|" + std::to_string(mateScores) + "|" +
                         (betaSum > 0 ? fixed2(firstMoveSum * 100.0 / betaSum) : "") + "|" + runFileName + "\n";
    results.write(record);
    if (results.close())
        out << "Result appended to '" << RESULTS_FILE << "'." << std::endl;
    else
        out << "Error - Couldn't append result to '" << RESULTS_FILE << "'." << std::endl;
}
