/*
 * Implements EpdReports. The constructor opens the suite and then each report, and throws through
 * refuse before anything is emptied. close ends the run's files and tells which were written,
 * dropRecord turns the run into one that is not recorded, and appendResult writes the results line
 * last.
 */
#include "files/epd_reports.h"

#include "base/util.h"

EpdReports::EpdReports(const std::string& suitePath, const std::string& runFileName, int logDescriptor)
    : runFileName(runFileName) {
    if (!suiteFile.open(suitePath)) throw BadCmdException("Couldn't open file.", 3);
    // Rewritten reports are held from their opening on; another run's are refused.
    if (recorded() && !runReport.open(runFileName, InPlaceFile::Mode::REWRITE)) refuse(runFileName, runReport);
    if (!losers.open(LOSER_FILE, InPlaceFile::Mode::REWRITE)) refuse(LOSER_FILE, losers);
    if (recorded() && !results.open(RESULTS_FILE, InPlaceFile::Mode::APPEND)) refuse(RESULTS_FILE, results);
    // The suite is read into memory before the emptying below. A suite that is the loser file, the
    // run file or the engine's log would otherwise be read empty, or grow with the run's own
    // lines.
    if (suiteFile.isFileAt(losers.target()) || (recorded() && suiteFile.isFileAt(runReport.target())) ||
        suiteFile.isFile(logDescriptor))
        suiteFile.readWhole();
    losers.empty();
    if (recorded()) runReport.empty();
}

void EpdReports::refuse(const std::string& name, const InPlaceFile& report) {
    // The reason is taken first; then whatever this run created of the run file and the loser file
    // is removed before throwing.
    const std::string reason = refusalReason(report.heldByAnotherEngine());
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

void EpdReports::dropRecord() {
    if (!recorded()) return;
    runReport.removeIfCreated();
    results.close();
    // With the name cleared, recorded() is false, so close skips the per-run file.
    runFileName.clear();
}

bool EpdReports::appendResult(const std::string& line) {
    results.appendWhole(line);
    return results.close();
}
