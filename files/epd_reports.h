// The files of one suite run: the suite it reads and the reports it writes,
// "loser.epd" always, the per-run file and "results.unl" on a recorded run.
//
// Opening them is one step that changes nothing unless it succeeds: the suite
// and every report are opened first, and a report that cannot be written is
// refused with the files this run created taken back. A suite that is one of
// the reports about to be emptied (a rerun of the losers) is read whole. The
// reports the run rewrites are held for it alone, so a second run in the same
// folder is refused them; only then are they emptied. "results.unl" is only
// ever appended to, and each run's line arrives whole.
#pragma once

#include <cstdint>
#include <string>

#include "base/in_place_file.h"
#include "base/input_file.h"

class EpdReports {
public:
    static constexpr const char* LOSER_FILE = "loser.epd";
    static constexpr const char* RESULTS_FILE = "results.unl";

    // A run without a per-run file name is not recorded; logDescriptor is
    // the engine's log (-1 for none). Throws BadCmdException with nothing
    // changed: "Couldn't open file." (3) for the suite, "Couldn't write
    // '<name>'." (3) for a report, followed by why when another run holds it.
    EpdReports(const std::string& suitePath, const std::string& runFileName, int logDescriptor = -1);
    EpdReports(const EpdReports&) = delete;
    EpdReports& operator=(const EpdReports&) = delete;

    InputFile& suite() { return suiteFile; }
    bool recorded() const { return !runFileName.empty(); }
    const std::string& runFile() const { return runFileName; }

    // A line of the suite that was not solved.
    void writeLoser(const std::string& line) { losers.write(line + "\n"); }
    // A searched position's solve time in milliseconds, -1 when unsolved.
    void writeSolveTime(std::int64_t milliseconds) { runReport.write(std::to_string(milliseconds) + "\n"); }

    // Closes the suite, loser.epd and the per-run file once the run is over.
    struct Written {
        bool losers = true;
        bool runFile = true;
    };
    Written close();
    // Appends the run's line to results.unl and closes it; true when it was written.
    bool appendResult(const std::string& line);
    // Makes the run one that is not recorded (its suite could not be read to
    // its end): the per-run file it created goes, results.unl stays as it
    // was. Before close.
    void dropRecord();

private:
    [[noreturn]] void refuse(const std::string& name, const InPlaceFile& report);

    std::string runFileName;
    InputFile suiteFile;
    InPlaceFile runReport, losers, results;
};
