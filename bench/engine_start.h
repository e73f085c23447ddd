// The engine's start-up for programs that use its library without being the
// engine (the benchmarks, the latency tool). The engine reads tavi.ini and
// creates tavi.log in the working directory, and prints its start-up lines;
// here that happens in a scratch folder of its own, whose tavi.ini sets every
// key to the engine's default. So a program's figures never depend on the
// folder it is run from, no file of that folder is read or touched, and the
// start-up lines stay out of the program's report (shown only when the start
// went wrong). Call it first in main; the scratch folder is gone when it
// returns.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "base/config.h"
#include "base/tee_stream.h"
#include "position/board.h"
#include "search/bitbase.h"
#include "search/eval.h"

namespace tavi_bench {

namespace detail {

// The settings of an engine that finds no tavi.ini, written out so that the
// start reads every key; "./" is the working directory, as the empty default.
inline std::string defaultSettings(const std::string& missingFile) {
    std::ostringstream ignored;
    std::streambuf* saved = std::cout.rdbuf(ignored.rdbuf());
    const Config defaults(missingFile);
    std::cout.rdbuf(saved);
    auto switchText = [](bool on) { return on ? "on" : "off"; };
    return "[Directories]\nFen_Directory = ./\nPgn_Directory = ./\nBook_Directory = ./\nEpd_Directory = ./\n"
           "[Book]\nUse_Book = " +
           std::string(defaults.useBook ? "true" : "false") + "\nStandard_Book_Name = " + defaults.standardBookName +
           "\n[General]\nLogging = " + switchText(defaults.logging) + "\nResign = " + switchText(defaults.resign) +
           "\n[Hash]\nSize = " + std::to_string(defaults.hashSize) + "\n[PawnHash]\nSize = " +
           std::to_string(defaults.pawnHashSize) + "\n";
}

[[noreturn]] inline void failStart(const std::string& message) {
    std::cerr << "engine start-up: " << message << std::endl;
    std::exit(1);
}

inline bool isCleanStart(const std::string& lines) {
    for (const char* mark : {"ERROR", "COULDN'T READ", "WARNING", "ILLEGAL VALUE"})
        if (lines.find(mark) != std::string::npos) return false;
    return true;
}

}  // namespace detail

// Reads the settings, builds the board and the evaluation and creates the log;
// with a bitbase file given, loads it too, as the engine does at start.
inline void startEngine(const std::string& bitbase = "") {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path home = fs::current_path(error);
    if (error) detail::failStart("the working directory is gone");
    std::string pattern = (fs::temp_directory_path(error) / "tavi-start-XXXXXX").string();
    if (error || ::mkdtemp(pattern.data()) == nullptr) detail::failStart("no scratch folder in the temporary directory");
    const fs::path scratch = pattern;

    std::ostringstream lines;
    {
        std::ofstream ini(scratch / "tavi.ini", std::ios::binary);
        ini << detail::defaultSettings((scratch / "none").string());
    }
    if (!bitbase.empty() && !fs::is_regular_file(bitbase)) detail::failStart("no bitbase at " + bitbase);
    if (!bitbase.empty()) fs::copy_file(bitbase, scratch / KPK_FILE_NAME, error);
    if (error) detail::failStart("the bitbase could not be copied: " + error.message());
    fs::current_path(scratch);
    std::streambuf* saved = std::cout.rdbuf(lines.rdbuf());
    getConfig();
    getBoard();
    getEval();
    getTeeStream();
    const bool loaded = bitbase.empty() || getKpkDatabase().load();
    std::cout.rdbuf(saved);
    fs::current_path(home, error);
    fs::remove_all(scratch, error);
    if (!loaded || !detail::isCleanStart(lines.str())) detail::failStart("\n" + lines.str());
}

}  // namespace tavi_bench
