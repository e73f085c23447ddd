#include "files/epd_reports.h"

#include <filesystem>
#include <system_error>

#include "base/text_lines.h"
#include "base/util.h"

EpdReports::EpdReports(const std::string& suitePath, const std::string& runFileName)
    : runFileName(runFileName) {
    if (isRegularFile(suitePath)) suiteFile.open(suitePath, std::ios::in | std::ios::binary);
    if (!suiteFile.is_open() || !suiteFile) throw BadCmdException("Couldn't open file.", 3);
    // Rewritten reports are held from their opening on; another run's are refused.
    if (recorded() && !runReport.open(runFileName, ReportFile::Mode::REWRITE)) refuse(runFileName, runReport);
    if (!losers.open(LOSER_FILE, ReportFile::Mode::REWRITE)) refuse(LOSER_FILE, losers);
    if (recorded() && !results.open(RESULTS_FILE, ReportFile::Mode::APPEND)) refuse(RESULTS_FILE, results);
    std::error_code ec;
    if (std::filesystem::equivalent(suitePath, losers.target(), ec) ||
        (recorded() && std::filesystem::equivalent(suitePath, runReport.target(), ec))) {
        std::ostringstream text;
        text << suiteFile.rdbuf();
        wholeSuite.str(text.str());
        suiteLines = &wholeSuite;
    }
    losers.empty();
    if (recorded()) runReport.empty();
}

void EpdReports::refuse(const std::string& name, const ReportFile& report) {
    const std::string reason = report.heldByAnotherEngine() ? HELD_BY_ANOTHER_ENGINE : "";
    runReport.removeIfCreated();
    losers.removeIfCreated();
    throw BadCmdException("Couldn't write '" + name + "'." + reason, 3);
}

EpdReports::Written EpdReports::close() {
    suiteFile.close();
    Written written;
    written.losers = losers.close();
    if (recorded()) written.runFile = runReport.close();
    return written;
}

bool EpdReports::appendResult(const std::string& line) {
    results.appendWhole(line);
    return results.close();
}
